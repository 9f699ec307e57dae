#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace consulta {

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    // A yellow parcel label with a blue envelope on it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0xD2, 0x00));
    painter.drawRoundedRect(QRectF(0, 0, size, size), 2 * unit, 2 * unit);
    painter.setBrush(QColor(0x00, 0x41, 0x8C));
    const QRectF envelope(2 * unit, 4 * unit, 12 * unit, 8 * unit);
    painter.drawRect(envelope);
    painter.setPen(QPen(QColor(0xFF, 0xD2, 0x00), unit));
    painter.drawLine(envelope.topLeft(), envelope.center());
    painter.drawLine(envelope.topRight(), envelope.center());
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace consulta
