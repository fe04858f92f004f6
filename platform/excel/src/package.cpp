/*
 * Reads parts of a zip archive with libzip and streams them through expat into an XmlHandler.
 * Parse and Read both go through ReadPart, which inflates a part in blocks, counts the bytes
 * against the caps and hands each block to a callback. For Parse that callback is XmlParser::Feed;
 * expat then calls OnStart, OnEnd and OnText, which pass the events to the handler. A handler that
 * fails stops the parser, and its status travels back through Feed and ReadPart to the caller.
 * ParseText feeds the same parser from memory, where no cap applies.
 */
#include "package.h"

#include <expat.h>
#include <zip.h>

#include <functional>
#include <vector>

namespace excel {

// Compares only the part after the namespace, so the first attribute with this local name wins,
// whatever its namespace. The view points into expat's memory and holds only during the Start
// call; a handler that needs the value later must copy it.
std::optional<std::string_view> XmlHandler::Attribute(const char** attributes,
                                                      std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2) {
    std::string_view key = attributes[0];
    if (auto blank = key.rfind(' '); blank != std::string_view::npos) key.remove_prefix(blank + 1);
    if (key == name) return std::string_view(attributes[1]);
  }
  return std::nullopt;
}

namespace {

// Expat puts this between namespace and local name. No XML name holds a blank, so the last one
// always ends the namespace. Attribute searches for the same character and must change with it.
constexpr char kNamespaceSeparator = ' ';

std::string_view LocalName(const char* name) {
  std::string_view view = name;
  if (auto blank = view.rfind(kNamespaceSeparator); blank != std::string_view::npos) {
    view.remove_prefix(blank + 1);
  }
  return view;
}

struct ParserContext {
  XML_Parser parser;
  XmlHandler* handler;
};

// Expat's callbacks return nothing, so a failure has to stop the parser from inside. XML_FALSE
// makes the stop final: XML_Parse then reports an error, which Feed turns back into the handler's
// status.
void StopIfFailed(ParserContext* context) {
  if (context->handler->HandlerStatus() != Status::Ok) XML_StopParser(context->parser, XML_FALSE);
}

void OnStart(void* data, const char* name, const char** attributes) {
  auto* context = static_cast<ParserContext*>(data);
  context->handler->Start(LocalName(name), attributes);
  StopIfFailed(context);
}

void OnEnd(void* data, const char* name) {
  auto* context = static_cast<ParserContext*>(data);
  context->handler->End(LocalName(name));
  StopIfFailed(context);
}

// Expat may deliver one run of text in several calls, so a handler has to collect the pieces until
// the element ends.
void OnText(void* data, const char* text, int length) {
  auto* context = static_cast<ParserContext*>(data);
  context->handler->Text(std::string_view(text, static_cast<std::size_t>(length)));
  StopIfFailed(context);
}

// Workbook parts never carry a document type; one is refused so that no entity is expanded.
void OnDoctype(void* data, const char*, const char*, const char*, int) {
  auto* context = static_cast<ParserContext*>(data);
  XML_StopParser(context->parser, XML_FALSE);
}

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

Result<std::unique_ptr<Package>> Package::Open(const std::filesystem::path& path,
                                               const ReadLimits& limits) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    // Only failures to open or read the file count as FileNotFound; an archive that libzip finds
    // inconsistent becomes NotWorkbook.
    bool missing = error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ;
    return {missing ? Status::FileNotFound : Status::NotWorkbook, nullptr};
  }
  return {Status::Ok, std::unique_ptr<Package>(new Package(archive, limits))};
}

// Lets go of the archive without writing anything back.
Package::~Package() { zip_discard(m_zip); }

bool Package::Has(const std::string& part) const {
  return zip_name_locate(m_zip, part.c_str(), 0) >= 0;
}

namespace {

// Joins an expat parser to one handler for one document. Expat keeps the address of m_context, so
// an object must stay where it was built, and Ready must be checked before the first Feed.
class XmlParser {
 public:
  explicit XmlParser(XmlHandler& handler)
      : m_parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator)),
        m_context{m_parser.get(), &handler} {
    if (!m_parser) return;
    XML_SetUserData(m_parser.get(), &m_context);
    XML_SetElementHandler(m_parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(m_parser.get(), OnText);
    XML_SetStartDoctypeDeclHandler(m_parser.get(), OnDoctype);
  }

  bool Ready() const { return m_parser != nullptr; }

  // Ok while the document goes on; at the last bytes, the handler's verdict.
  Status Feed(const char* bytes, std::size_t size, bool last) {
    if (XML_Parse(m_parser.get(), bytes, static_cast<int>(size), last) != XML_STATUS_OK) {
      // A stop by the handler also looks like a parse error here, so its own status is asked
      // first.
      if (m_context.handler->HandlerStatus() != Status::Ok)
        return m_context.handler->HandlerStatus();
      return Status::Damaged;  // malformed XML, or a document type
    }
    return last ? m_context.handler->HandlerStatus() : Status::Ok;
  }

 private:
  // Must stay declared before m_context, which is initialised from it.
  std::unique_ptr<XML_ParserStruct, ParserDeleter> m_parser;
  ParserContext m_context;
};

}  // namespace

Status Package::Parse(const std::string& part, XmlHandler& handler) {
  XmlParser parser(handler);
  // Expat gives no parser when memory runs out.
  if (!parser.Ready()) return Status::TooLarge;
  return ReadPart(part, [&](const char* bytes, std::size_t size, bool last) {
    return parser.Feed(bytes, size, last);
  });
}

Status Package::Read(const std::string& part, std::string* bytes) {
  bytes->clear();
  return ReadPart(part, [&](const char* data, std::size_t size, bool) {
    bytes->append(data, size);
    return Status::Ok;
  });
}

Status Package::ParseText(std::initializer_list<std::string_view> pieces, XmlHandler& handler) {
  XmlParser parser(handler);
  if (!parser.Ready()) return Status::TooLarge;
  std::size_t left = pieces.size();
  for (std::string_view piece : pieces) {
    // XML_Parse takes an int length.
    for (; piece.size() > (1u << 30); piece.remove_prefix(1u << 30))
      if (Status s = parser.Feed(piece.data(), 1u << 30, false); s != Status::Ok) return s;
    // The count reaches 0 at the last piece, which is fed as the end of the document; the loop
    // then returns whatever the status.
    if (Status s = parser.Feed(piece.data(), piece.size(), --left == 0);
        s != Status::Ok || left == 0)
      return s;
  }
  // Reached only without pieces: an empty document, which expat refuses, so the result is Damaged.
  return parser.Feed(nullptr, 0, true);
}

std::uint64_t Package::SizeOf(const std::string& part) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(m_zip, part.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return 0;
  return stat.size;
}

Status Package::ReadPart(const std::string& part,
                         const std::function<Status(const char*, std::size_t, bool)>& take) {
  zip_int64_t index = zip_name_locate(m_zip, part.c_str(), 0);
  if (index < 0) return Status::Damaged;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // Refuses an oversized part early, before anything is inflated, when the directory admits its
  // size.
  if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > m_limits.maxPartBytes) {
    return Status::TooLarge;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(
      zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
  if (!file) return Status::Damaged;

  // The size in the directory may lie: the bytes are counted as they come.
  std::vector<char> buffer(64 * 1024);
  std::uint64_t partBytes = 0;
  for (;;) {
    zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) return Status::Damaged;
    partBytes += static_cast<std::uint64_t>(got);
    // Runs on across all parts of the package, so a part read twice counts twice.
    m_bytesRead += static_cast<std::uint64_t>(got);
    // Checked before the block is handed on, so the callback never sees bytes over a cap.
    if (partBytes > m_limits.maxPartBytes || m_bytesRead > m_limits.maxPackageBytes) {
      return Status::TooLarge;
    }
    // The empty block at the end is passed on too: expat needs it to find a document that breaks
    // off.
    bool last = got == 0;
    if (Status s = take(buffer.data(), static_cast<std::size_t>(got), last);
        s != Status::Ok || last)
      return s;
  }
}

std::string Package::ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = target.substr(1);
  } else {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so a part at the root has an
    // empty folder.
    path = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    path += target;
  }
  // The segments are views into path, which must stay unchanged until they are joined.
  // "xl/worksheets/sheet1.xml" with "../styles.xml" gives xl, worksheets; ".." removes worksheets,
  // and the result is "xl/styles.xml".
  std::vector<std::string_view> segments;
  std::string_view rest = path;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string resolved;
  for (auto segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

// An empty part name gives "_rels/.rels", the relationships of the package itself.
std::string Package::RelationshipsPart(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

}  // namespace excel
