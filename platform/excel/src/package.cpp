#include "package.h"

#include <expat.h>
#include <zip.h>

#include <vector>

namespace excel {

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
    bool missing = error == ZIP_ER_NOENT || error == ZIP_ER_OPEN || error == ZIP_ER_READ;
    return {missing ? Status::FileNotFound : Status::NotWorkbook, nullptr};
  }
  return {Status::Ok, std::unique_ptr<Package>(new Package(archive, limits))};
}

Package::~Package() { zip_discard(m_zip); }

bool Package::Has(const std::string& part) const {
  return zip_name_locate(m_zip, part.c_str(), 0) >= 0;
}

Status Package::Parse(const std::string& part, XmlHandler& handler) {
  zip_int64_t index = zip_name_locate(m_zip, part.c_str(), 0);
  if (index < 0) return Status::Damaged;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size > m_limits.maxPartBytes) {
    return Status::TooLarge;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(
      zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
  if (!file) return Status::Damaged;

  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser) return Status::TooLarge;
  ParserContext context{parser.get(), &handler};
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);

  // The size in the directory may lie: the bytes are counted as they come.
  std::vector<char> buffer(64 * 1024);
  std::uint64_t partBytes = 0;
  for (;;) {
    zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) return Status::Damaged;
    partBytes += static_cast<std::uint64_t>(got);
    m_bytesRead += static_cast<std::uint64_t>(got);
    if (partBytes > m_limits.maxPartBytes || m_bytesRead > m_limits.maxPackageBytes) {
      return Status::TooLarge;
    }
    bool last = got == 0;
    if (XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), last) != XML_STATUS_OK) {
      if (handler.HandlerStatus() != Status::Ok) return handler.HandlerStatus();
      return Status::Damaged;  // malformed XML, or a document type
    }
    if (last) return handler.HandlerStatus();
  }
}

std::string Package::ResolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path;
  if (!target.empty() && target.front() == '/') {
    path = target.substr(1);
  } else {
    path = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    path += target;
  }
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

std::string Package::RelationshipsPart(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

}  // namespace excel
