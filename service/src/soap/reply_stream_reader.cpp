#include "soap/reply_stream_reader.h"

#include <array>
#include <string>
#include <utility>

#include "consulta/errors.h"
#include "consulta/lexical.h"
#include "consulta/text.h"
#include "soap/reply_records.h"
#include "soap/request_builder.h"
#include "xml/xml_stream.h"

namespace consulta {
namespace {

// The levels of a plain reply, the envelope being level 1.
enum Level : int {
  kEnvelope = 1,
  kEnvelopeChild = 2,  // the body, or an element the reading passes over
  kResponse = 3,
  kResult = 4,
  kResultChild = 5,  // the list of records, or an element passed over
  kRecord = 6,
  kField = 7,
};

class PlainReply final : public xml::StreamHandler {
 public:
  explicit PlainReply(std::size_t envelope_size) : allowance_(envelope_size) {}

  // What the pass found, once it read the whole envelope; nullopt when that is a
  // matter for the tree reader.
  std::optional<std::unique_ptr<cResultado>> Outcome() {
    if (!envelope_has_element_) return std::nullopt;  // the tree reader tells what it is
    return std::move(result_);
  }

  bool StartElement(std::string_view local_name, std::string_view namespace_uri,
                    const xml::StreamAttributes& attributes) override {
    // References between elements, and ids that later items may refer to or repeat,
    // need the tree.
    for (std::size_t i = 0; i < attributes.size(); ++i)
      if (attributes.NamespaceUri(i).empty() &&
          (attributes.LocalName(i) == "href" || attributes.LocalName(i) == "id"))
        return false;
    ++depth_;
    if (passing_over_ != 0) return true;
    switch (depth_) {
      case kEnvelope:
        return local_name == "Envelope" && namespace_uri == kSoapEnvelopeNamespace;
      case kEnvelopeChild:
        envelope_has_element_ = true;
        if (local_name == "Header") return false;
        if (local_name != "Body") return PassOver();
        if (body_seen_) return false;  // a second body is an error the tree reader tells
        body_seen_ = true;
        return true;
      case kResponse:  // the body's first element; the others are passed over
        if (response_seen_) return PassOver();
        response_seen_ = true;
        return local_name != "Fault";
      case kResult:  // the response's only element (with more, names decide: the tree)
        if (result_) return false;
        result_ = std::make_unique<cResultado>();
        return true;
      case kResultChild:  // the first list of records; everything else passed over
        if (records_seen_ || local_name != "Servicos") return PassOver();
        records_seen_ = true;
        return true;
      case kRecord:
        if (!allowance_.TryCharge(sizeof(cServico))) return false;
        record_ = std::make_unique<cServico>();
        taken_.fill(false);
        return true;
      case kField:  // the first element of each field's name; the others passed over
        field_ = reply::ServicoFieldIndex(local_name);
        if (field_ < 0 || taken_[field_]) {
          field_ = -1;
          return PassOver();
        }
        taken_[field_] = true;
        value_.clear();
        return true;
      default:  // an element inside a field: its value is XML text, for the tree reader
        return false;
    }
  }

  bool EndElement() override {
    const int depth = depth_--;
    if (passing_over_ != 0) {
      if (depth == passing_over_) passing_over_ = 0;
      return true;
    }
    if (depth == kField) return EndField();
    if (depth == kRecord) result_->Servicos.push_back(std::move(record_));
    return true;
  }

  bool Text(std::string_view piece) override {
    if (passing_over_ == 0 && depth_ == kField) value_.append(piece);
    return true;
  }

 private:
  // The element just started and everything in it are passed over.
  bool PassOver() {
    passing_over_ = depth_;
    return true;
  }

  // A field's text (text made only of white space reads as empty), charged to the
  // allowance.
  bool EndField() {
    if (ascii::IsBlank(value_)) value_.clear();
    if (!allowance_.TryCharge(value_.size())) return false;
    if (field_ == 0) {
      try {
        record_->Codigo = ReadInt32(value_);
      } catch (const EConvertError&) {
        return false;  // the tree reader raises it, in its order among other errors
      }
    } else {
      (*record_).*kServicoTextFields[static_cast<std::size_t>(field_) - 1].member =
          std::move(value_);
      value_ = std::string();
    }
    field_ = -1;
    return true;
  }

  reply::RecordAllowance allowance_;
  int depth_ = 0;
  int passing_over_ = 0;  // the level of the element passed over, 0 when none
  bool envelope_has_element_ = false;
  bool body_seen_ = false;
  bool response_seen_ = false;
  bool records_seen_ = false;
  std::unique_ptr<cResultado> result_;
  std::unique_ptr<cServico> record_;
  std::array<bool, reply::kServicoFieldCount> taken_{};
  int field_ = -1;
  std::string value_;
};

}  // namespace

std::optional<std::unique_ptr<cResultado>> ReadPlainReply(std::string_view envelope_text) {
  PlainReply reply(envelope_text.size());
  if (!xml::StreamPlainDocument(envelope_text, reply)) return std::nullopt;
  return reply.Outcome();
}

}  // namespace consulta
