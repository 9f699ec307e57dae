#include "soap/reply_decoder.h"

#include <optional>

#include "http/multipart.h"
#include "soap/reply_stream_reader.h"
#include "soap/reply_tree_reader.h"

namespace consulta {

std::unique_ptr<cResultado> ReplyDecoder::DecodeReply(std::string_view body,
                                                      std::string_view boundary) {
  MultipartMessage multipart;
  std::string_view envelope_text = body;
  if (!boundary.empty()) {
    multipart = SplitMultipart(body, boundary);  // attachments are dropped with the call
    envelope_text = multipart.envelope;
  }
  // A plain reply (elements and text, no references, no fault) is read in one pass;
  // any other is read as a tree, which gives every reply its full answer.
  if (std::optional<std::unique_ptr<cResultado>> result = ReadPlainReply(envelope_text))
    return std::move(*result);
  return ReadReplyTree(envelope_text);
}

}  // namespace consulta
