// Start-up probe of the query window: runs the program's start-up, and once the window
// has painted for the first time prints the monotonic clock and the resident memory,
// then quits. bench/window_startup.py launches it and takes the time from its own
// clock reading just before the launch.
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "consulta/proxy.h"
#include "query_window.h"
#include "startup.h"

namespace {

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(long long main_entered) : main_entered_(main_entered) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Report once the paint has been delivered and flushed.
      QTimer::singleShot(0, [this] {
        const long long shown = MonotonicNanoseconds();
        std::printf("shown_ns=%lld main_to_shown_ns=%lld rss_kb=%ld\n", shown,
                    shown - main_entered_, ResidentKilobytes());
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  long long main_entered_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const long long main_entered = MonotonicNanoseconds();
  consulta::RegisterContractAtStart();
  QApplication application(argc, argv);
  consulta::InitialiseApplication(application);

  consulta::TForm1 Form1(consulta::InstallationProxySettings());
  FirstPaint probe(main_entered);
  Form1.installEventFilter(&probe);
  Form1.show();
  return application.exec();
}
