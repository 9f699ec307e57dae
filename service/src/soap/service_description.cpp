#include "consulta/service_description.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "consulta/errors.h"
#include "consulta/text.h"
#include "echoed_value.h"
#include "xml/xml_reader.h"

namespace consulta {
namespace {

constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";

// How deep the imports one lookup follows may nest. A location already visited by the
// lookup is passed over, so an import cycle ends.
constexpr int kMaxImportDepth = 16;

// What the description and the imports read with it (for one call) may amount to in
// all: documents, bytes and tree nodes. Real descriptions with their imports are a few
// documents of some ten thousand nodes under a megabyte; the bounds keep a description
// whose imports nest and multiply (each one within the bounds of a single document) to
// some hundred megabytes of trees per call.
constexpr int kMaxLoadDocuments = 64;
constexpr std::size_t kMaxLoadBytes = std::size_t{8} << 20;
constexpr std::size_t kMaxLoadNodes = 750'000;

// What remains of those bounds as documents are read.
struct LoadBudget {
  int documents = kMaxLoadDocuments;
  std::size_t bytes = kMaxLoadBytes;
  xml::NodeBudget nodes{kMaxLoadNodes};

  // Before a document is read.
  void TakeDocument() {
    if (documents == 0)
      throw Exception("The service description imports more than " +
                      std::to_string(kMaxLoadDocuments - 1) + " documents");
    --documents;
  }
  // Once its bytes are there.
  void TakeBytes(std::size_t size) {
    if (size > bytes)
      throw Exception("The service description and its imports are more than " +
                      std::to_string(kMaxLoadBytes) + " bytes in all");
    bytes -= size;
  }
};

// Longest action, namespace, address or import location taken from a description.
// Real ones are under a hundred characters; requests and their header lines are built
// from these values, and servers and the HTTP client refuse lines much longer.
constexpr std::size_t kMaxValueLength = 4096;

// A value over kMaxValueLength: the description that holds it is dropped, and the next
// lookup loads it afresh.
class OverLongValue : public Exception {
 public:
  using Exception::Exception;
};

// The value of a description's attribute `what`, refused when it is over-long.
std::string Checked(const char* what, std::optional<std::string> value) {
  if (value && value->size() > kMaxValueLength)
    throw OverLongValue("The service description's " + std::string(what) + " is " +
                        std::to_string(value->size()) + " bytes long, more than the " +
                        std::to_string(kMaxValueLength) + " accepted: '" + Echoed(*value) + "'");
  return value.value_or("");
}

std::string Trim(std::string_view text) {
  return std::string(ascii::Trim(text, ascii::IsSpaceOrControl));
}

bool IsWebLocation(std::string_view trimmed) {
  return ascii::StartsWithIgnoreCase(trimmed, "http://") ||
         ascii::StartsWithIgnoreCase(trimmed, "https://");
}

std::string ReadLocalFile(const std::string& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error = errno;
    std::string reason =
        error != 0 ? std::error_code(error, std::generic_category()).message() : "cannot open";
    throw Exception("Cannot open file \"" + path + "\". " + reason);
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  if (file.bad()) throw Exception("Cannot read file \"" + path + "\"");
  return std::move(bytes).str();
}

[[noreturn]] void ThrowLoadError(const std::string& location, const std::string& inner) {
  throw EDescriptionLoadError("Unable to load WSDL File/Location: " + EchoedUrl(location) +
                              ".  Error [" + inner + "]");
}

// Reads and parses the document at `location` (trimmed; http(s) through `fetch`, else a
// local file), taking its size and its nodes from `budget`. Every failure is raised as
// the load message for `location` as given. `remote_origin`: the location comes from a
// document that was itself fetched over the network, and may then name no local file.
xml::Document LoadDocument(const std::string& location, const DocumentFetch& fetch,
                           bool remote_origin, LoadBudget& budget) {
  const std::string trimmed = Trim(location);
  try {
    budget.TakeDocument();
    std::string bytes;
    if (IsWebLocation(trimmed)) {
      if (!fetch) throw Exception("No HTTP transport to fetch the document");
      bytes = fetch(trimmed);
    } else if (remote_origin) {
      throw Exception("A description fetched over the network may not name a local file");
    } else {
      bytes = ReadLocalFile(trimmed);
    }
    if (bytes.empty()) throw Exception("Empty document");
    budget.TakeBytes(bytes.size());
    try {
      return xml::ParseDocument(bytes, &budget.nodes);
    } catch (const xml::SharedNodesSpent&) {
      throw Exception("The service description and its imports make more than " +
                      std::to_string(kMaxLoadNodes) + " tree nodes in all");
    }
  } catch (const std::exception& error) {
    ThrowLoadError(location, error.what());
  }
}

bool IsWsdlElement(xml::Node node, std::string_view local_name,
                   std::string_view namespace_uri = kWsdlNs) {
  return node.IsElement() && node.LocalName() == local_name &&
         ascii::EqualsIgnoreCase(node.NamespaceUri(), namespace_uri);
}

// The first child element of that local name and namespace, or a null handle.
xml::Node FindChild(xml::Node parent, std::string_view local_name, std::string_view namespace_uri) {
  for (xml::Node child = parent.FirstElementChild(); child; child = child.NextElementSibling())
    if (IsWsdlElement(child, local_name, namespace_uri)) return child;
  return {};
}

// Calls `visit` for each child element of that local name in the WSDL namespace, in
// document order, until it returns true.
template <typename Visit>
bool ForEachWsdlChild(xml::Node parent, std::string_view local_name, Visit&& visit) {
  for (xml::Node child = parent.FirstElementChild(); child; child = child.NextElementSibling())
    if (IsWsdlElement(child, local_name) && visit(child)) return true;
  return false;
}

// One parsed description document, seen through its definitions element.
class Definitions {
 public:
  explicit Definitions(xml::Node root) : root_(root) {}

  static bool IsDefinitions(xml::Node root) { return IsWsdlElement(root, "definitions"); }
  xml::Node Root() const { return root_; }

  // Compares a name written in the description with the name looked for: equal local
  // parts, and equal prefixes or prefixes that stand for the same namespace.
  bool NamesMatch(std::string_view in_document, std::string_view wanted) const {
    auto [prefix_a, local_a] = Split(in_document);
    auto [prefix_b, local_b] = Split(wanted);
    if (local_a != local_b) return false;
    if (prefix_a == prefix_b) return true;
    return ascii::EqualsIgnoreCase(NamespaceOf(prefix_a), NamespaceOf(prefix_b));
  }

  bool NameAttributeMatches(xml::Node element, std::string_view wanted) const {
    auto name = element.Attribute("name");
    return name && NamesMatch(*name, wanted);
  }

  // Location attributes of the imports, in document order.
  std::vector<std::string> ImportLocations() const {
    std::vector<std::string> locations;
    ForEachWsdlChild(root_, "import", [&](xml::Node import) {
      locations.push_back(Checked("import location", import.Attribute("location")));
      return false;
    });
    return locations;
  }

 private:
  static std::pair<std::string_view, std::string_view> Split(std::string_view name) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos) return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
  }

  // A prefix declared on the definitions element, or the targetNamespace for none.
  std::string NamespaceOf(std::string_view prefix) const {
    if (prefix.empty()) return root_.Attribute("targetNamespace").value_or("");
    return root_.DeclaredNamespace(prefix).value_or("");
  }

  xml::Node root_;
};

// The imported documents read for one call (or for one lookup made outside a call):
// each is loaded the first time a lookup reaches it, kept for the next lookups of the
// call and freed with the set. All of them together stay within what remains of the
// load's bounds after the description itself.
class ImportSet {
 public:
  explicit ImportSet(const LoadBudget& after_description) : budget_(after_description) {}

  // The document at `location`, as loaded by LoadDocument.
  const xml::Document& Get(const std::string& location, const DocumentFetch& fetch,
                           bool remote_origin) {
    const std::string key = Trim(location);
    auto found = documents_.find(key);
    if (found == documents_.end())
      found = documents_.emplace(key, LoadDocument(location, fetch, remote_origin, budget_)).first;
    return found->second;
  }

 private:
  LoadBudget budget_;
  std::map<std::string, xml::Document> documents_;
};

enum class ImportOrder { DocumentOrder, LastFirst };

// Walks a document and then its imports, depth first, until `find` reports a result.
// One walk serves one lookup; the imported documents come from `imports`.
class ImportWalk {
 public:
  using Finder = std::function<bool(const Definitions&)>;

  ImportWalk(const DocumentFetch& fetch, ImportSet& imports, ImportOrder order, Finder find)
      : fetch_(fetch), imports_(imports), order_(order), find_(std::move(find)) {}

  bool Search(const Definitions& document, bool remote_origin, int depth = 0) {
    if (find_(document)) return true;
    if (depth >= kMaxImportDepth) return false;
    std::vector<std::string> locations = document.ImportLocations();
    if (order_ == ImportOrder::LastFirst) std::reverse(locations.begin(), locations.end());
    for (const std::string& location : locations) {
      const std::string key = Trim(location);
      if (!visited_.insert(key).second) continue;  // already searched by this lookup
      xml::Node root = imports_.Get(location, fetch_, remote_origin).Root();
      if (!Definitions::IsDefinitions(root)) continue;
      if (Search(Definitions(root), remote_origin || IsWebLocation(key), depth + 1)) return true;
    }
    return false;
  }

  void MarkVisited(const std::string& location) { visited_.insert(Trim(location)); }

 private:
  const DocumentFetch& fetch_;
  ImportSet& imports_;
  ImportOrder order_;
  Finder find_;
  std::set<std::string> visited_;
};

// The first binding operation `operation` of a binding named `binding`, or a null handle.
xml::Node FindBindingOperation(const Definitions& document, std::string_view binding,
                               std::string_view operation) {
  xml::Node found;
  ForEachWsdlChild(document.Root(), "binding", [&](xml::Node candidate) {
    if (!document.NameAttributeMatches(candidate, binding)) return false;
    return ForEachWsdlChild(candidate, "operation", [&](xml::Node op) {
      if (!document.NameAttributeMatches(op, operation)) return false;
      found = op;
      return true;
    });
  });
  return found;
}

}  // namespace

// What the lookups found in a loaded description without imports. Such a description
// cannot change while it stays loaded, so each answer is worked out once per load; one
// with imports is searched afresh by every call, since its imports are fetched again.
class Answers {
 public:
  enum class Kind { Binding, Endpoint, SoapAction, OperationNamespace };

  // The answer found before for these names; nullptr when there is none.
  const std::optional<std::string>* Find(Kind kind, std::string_view first,
                                         std::string_view second) const {
    for (const Entry& entry : entries_)
      if (entry.kind == kind && entry.first == first && entry.second == second) return &entry.value;
    return nullptr;
  }

  const std::optional<std::string>& Keep(Kind kind, std::string_view first, std::string_view second,
                                         std::optional<std::string> value) {
    // Callers ask for a handful of names; a caller that asks for ever new ones does not
    // make the table grow without end.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.push_back(Entry{kind, std::string(first), std::string(second), std::move(value)});
    return entries_.back().value;
  }

  void Clear() { entries_.clear(); }

 private:
  static constexpr std::size_t kMaxEntries = 256;
  struct Entry {
    Kind kind;
    std::string first;
    std::string second;
    std::optional<std::string> value;
  };
  std::vector<Entry> entries_;
};

struct ServiceDescription::Impl {
  std::mutex mutex;  // held by each public member function but Location()
  std::string location;
  DocumentFetch fetch;
  std::optional<xml::Document> document;  // absent until loaded
  LoadBudget after_document;              // what the loaded description leaves of the load's bounds
  // The imports of the calls under way, by the thread that makes each; an entry lives
  // while that thread holds a CallScope, its set from the first lookup that needs it.
  struct CallImports {
    int scopes = 0;
    std::optional<ImportSet> imports;
  };
  std::map<std::thread::id, CallImports> calls;
  // Set by each load: the document is a definitions element without imports, and its
  // answers are kept in `answers`.
  bool answers_kept = false;
  Answers answers;

  // The answer of one lookup: the kept one when the description allows it, else
  // `find()` afresh (which also loads the description when it is absent).
  template <typename Find>
  std::optional<std::string> Answer(Answers::Kind kind, std::string_view first,
                                    std::string_view second, Find&& find) {
    EnsureLoaded();
    if (!answers_kept) return find();
    if (const std::optional<std::string>* kept = answers.Find(kind, first, second)) return *kept;
    return answers.Keep(kind, first, second, find());
  }

  // The loaded document's definitions element; "Interface not supported" otherwise.
  Definitions Loaded() {
    EnsureLoaded();
    xml::Node root = document->Root();
    if (!Definitions::IsDefinitions(root)) throw Exception("Interface not supported");
    return Definitions(root);
  }

  void EnsureLoaded() {
    if (document) return;
    LoadBudget budget;
    auto loaded = LoadDocument(location, fetch, false, budget);
    xml::Node root = loaded.Root();
    // An over-long import location throws here, and the description stays unloaded, so
    // that the next lookup loads it afresh.
    const bool keep =
        Definitions::IsDefinitions(root) && Definitions(root).ImportLocations().empty();
    document = std::move(loaded);
    after_document = budget;
    answers.Clear();
    answers_kept = keep;
  }

  // Runs one lookup over the description and, when it yields nothing, its imports.
  bool Lookup(ImportOrder order, ImportWalk::Finder find) {
    Definitions root = Loaded();
    // Outside a call, the lookup reads the imports it reaches for itself alone.
    std::optional<ImportSet> own_imports;
    ImportSet* imports = nullptr;
    if (auto call = calls.find(std::this_thread::get_id()); call != calls.end()) {
      if (!call->second.imports) call->second.imports.emplace(after_document);
      imports = &*call->second.imports;
    } else {
      imports = &own_imports.emplace(after_document);
    }
    ImportWalk walk(fetch, *imports, order, std::move(find));
    walk.MarkVisited(location);
    try {
      return walk.Search(root, IsWebLocation(Trim(location)));
    } catch (const OverLongValue&) {
      document.reset();
      throw;
    }
  }

  // Calls `visit` for every port `port` of a service `service`, in the description and
  // then its imports, in document order, until it returns true.
  template <typename Visit>
  void ForEachPort(std::string_view service, std::string_view port, Visit&& visit) {
    Lookup(ImportOrder::DocumentOrder, [&](const Definitions& document) {
      return ForEachWsdlChild(document.Root(), "service", [&](xml::Node svc) {
        if (!document.NameAttributeMatches(svc, service)) return false;
        return ForEachWsdlChild(svc, "port", [&](xml::Node candidate) {
          return document.NameAttributeMatches(candidate, port) && visit(candidate);
        });
      });
    });
  }

  // Reads a value from the binding operation; empty when there is none.
  std::string FromBindingOperation(const std::optional<std::string>& binding,
                                   std::string_view operation,
                                   std::string (*read)(xml::Node binding_operation)) {
    // No binding (the port was not found) matches no binding of the description.
    const std::string binding_name = binding.value_or("");
    std::string value;
    Lookup(ImportOrder::LastFirst, [&](const Definitions& document) {
      xml::Node op = FindBindingOperation(document, binding_name, operation);
      if (op) value = read(op);
      return static_cast<bool>(op);
    });
    return value;
  }
};

ServiceDescription::ServiceDescription(std::string location, DocumentFetch fetch)
    : impl_(std::make_unique<Impl>()) {
  impl_->location = std::move(location);
  impl_->fetch = std::move(fetch);
}
ServiceDescription::~ServiceDescription() = default;

ServiceDescription::CallScope::CallScope(ServiceDescription& description)
    : description_(description) {
  std::lock_guard lock(description_.impl_->mutex);
  ++description_.impl_->calls[std::this_thread::get_id()].scopes;
}

ServiceDescription::CallScope::~CallScope() {
  std::lock_guard lock(description_.impl_->mutex);
  auto call = description_.impl_->calls.find(std::this_thread::get_id());
  if (call != description_.impl_->calls.end() && --call->second.scopes == 0)
    description_.impl_->calls.erase(call);
}

const std::string& ServiceDescription::Location() const { return impl_->location; }

bool ServiceDescription::IsLoaded() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->document.has_value();
}

void ServiceDescription::EnsureLoaded() {
  std::lock_guard lock(impl_->mutex);
  impl_->EnsureLoaded();
}

std::optional<std::string> ServiceDescription::Binding(std::string_view service,
                                                       std::string_view port) {
  std::lock_guard lock(impl_->mutex);
  return impl_->Answer(Answers::Kind::Binding, service, port, [&] {
    std::optional<std::string> result;
    impl_->ForEachPort(service, port, [&](xml::Node candidate) {
      result = candidate.Attribute("binding").value_or("");
      return true;
    });
    return result;
  });
}

std::string ServiceDescription::SoapAction(const std::optional<std::string>& binding,
                                           std::string_view operation,
                                           const InterfaceRegistration& contract) {
  std::lock_guard lock(impl_->mutex);
  std::string action =
      *impl_->Answer(Answers::Kind::SoapAction, binding.value_or(""), operation, [&] {
        return std::optional<std::string>(
            impl_->FromBindingOperation(binding, operation, [](xml::Node op) -> std::string {
              return Checked("soapAction",
                             FindChild(op, "operation", kWsdlSoapNs).Attribute("soapAction"));
            }));
      });
  if (action.empty()) action = DefaultSoapAction(contract, operation);
  return action;
}

std::string ServiceDescription::OperationNamespace(const std::optional<std::string>& binding,
                                                   std::string_view operation,
                                                   const InterfaceRegistration& contract) {
  std::lock_guard lock(impl_->mutex);
  std::string namespace_uri =
      *impl_->Answer(Answers::Kind::OperationNamespace, binding.value_or(""), operation, [&] {
        return std::optional<std::string>(
            impl_->FromBindingOperation(binding, operation, [](xml::Node op) -> std::string {
              xml::Node body = FindChild(FindChild(op, "input", kWsdlNs), "body", kWsdlSoapNs);
              return Checked("namespace", body.Attribute("namespace"));
            }));
      });
  if (namespace_uri.empty()) namespace_uri = contract.namespace_uri;
  return namespace_uri;
}

std::optional<std::string> DescriptionFilePath(std::string_view location) {
  std::string trimmed = Trim(location);
  if (IsWebLocation(trimmed)) return std::nullopt;
  return trimmed;
}

std::string ReadDescriptionFile(const std::string& path) { return ReadLocalFile(path); }

std::string ServiceDescription::Endpoint(std::string_view service, std::string_view port) {
  std::lock_guard lock(impl_->mutex);
  std::string url = *impl_->Answer(Answers::Kind::Endpoint, service, port, [&] {
    std::string found;
    impl_->ForEachPort(service, port, [&](xml::Node candidate) {
      xml::Node address = FindChild(candidate, "address", kWsdlSoapNs);
      if (!address) return false;  // a port without a SOAP address is passed over
      found = Checked("address", address.Attribute("location"));
      return true;
    });
    return std::optional<std::string>(std::move(found));
  });
  if (url.empty())
    throw Exception("Unable to retrieve the URL endpoint for Service/Port '" +
                    std::string(service) + "'/'" + std::string(port) + "' from WSDL '" +
                    EchoedUrl(impl_->location) + "'");
  return url;
}

}  // namespace consulta
