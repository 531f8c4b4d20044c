#include "engine/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_map>

#include "engine/file_io.h"
#include "engine/send_text.h"

namespace kestrin {
namespace {

constexpr std::size_t kMaxStringRead = 2047;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kChunk = 256 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A name as it is compared: ASCII letters in lower case. The byte after a
// GBK lead byte is a trail byte and stays as it is, so two different Chinese
// names never match through case folding.
std::string Folded(std::string_view name) {
  std::string out(name);
  bool trail = false;
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (trail) {
      trail = false;
    } else if (c >= 0x81 && c <= 0xFE) {
      trail = true;
    } else if (c >= 'A' && c <= 'Z') {
      ch = static_cast<char>(c + 32);
    }
  }
  return out;
}

// What a line of the file is: a section header "[name]", a key "name=value"
// (not a comment starting with ";"), or anything else.
struct LineKind {
  enum { kOther, kHeader, kKey } kind = kOther;
  std::string_view name;
};

LineKind Classify(std::string_view text) {
  const std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '[') {
    const std::size_t close = t.find(']');
    if (close != std::string_view::npos) return {LineKind::kHeader, Trim(t.substr(1, close - 1))};
  }
  if (t.empty() || t.front() == ';') return {};
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {};
  return {LineKind::kKey, Trim(text.substr(0, eq))};
}

// A decimal integer with an optional sign, or hexadecimal digits after the
// "0x" that the caller removed; within 32 bits.
std::optional<int> ParseInteger(std::string_view s, bool hex) {
  if (s.empty()) return std::nullopt;
  if (hex) {
    if (s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
      const int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<int>(static_cast<std::int32_t>(v));
  }
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  return static_cast<int>(v);
}

enum class ReadResult { kSame, kChanged, kUnreadable };

// What fstat tells of a file that was read: another file in its place, or a
// change of its bytes, changes at least one of these.
struct FileStamp {
  bool valid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
};

FileStamp StampOf(const struct stat& st) { return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.valid && b.valid && a.dev == b.dev && a.ino == b.ino && a.size == b.size && SameTime(a.mtime, b.mtime) &&
         SameTime(a.ctime, b.ctime);
}

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// Whether the file's times lie far enough before `now` that any later change
// gets times of its own. Times move with the clock tick (a few milliseconds)
// on most file systems; those that keep whole seconds (FAT keeps two) give
// them without a fraction. Until then the stamp says nothing, and the file
// is read again.
bool Settled(const struct stat& st, const timespec& now) {
  const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
  const std::int64_t settle = wholeSeconds ? 2'100'000'000 : 50'000'000;
  const std::int64_t last = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  return Nanoseconds(now) - last > settle;
}

// Reads the file in chunks, comparing them with known; from the first
// difference on, the bytes go to *changed. last is the stamp of the read
// that gave known, *stamp gets the one of this read (none while the file's
// times have not settled): while the two are the same, the file is not read
// again. A missing file reads as empty; anything but a regular file, and a
// file above kMaxFileBytes, is unreadable.
ReadResult ReadComparing(const std::string& path, std::string_view known, const FileStamp& last, FileStamp* stamp,
                         std::vector<char>& chunk, std::string* changed) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st{};
  FileError error;
  const Fd f = OpenRegularFile(path, st, &error);
  if (f.fd < 0) {
    // Nothing there, also through a link to nothing, is an empty file.
    if (error.code != ENOENT && error.code != ENOTDIR) return ReadResult::kUnreadable;
    if (known.empty()) return ReadResult::kSame;
    changed->clear();
    return ReadResult::kChanged;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return ReadResult::kUnreadable;
  // st is the fstat of the descriptor that is read below.
  *stamp = StampOf(st);
  stamp->valid = Settled(st, now);
  if (SameStamp(*stamp, last)) return ReadResult::kSame;
  if (chunk.size() < kChunk) chunk.resize(kChunk);
  std::size_t matched = 0;  // bytes read so far while the same
  std::size_t total = 0;    // bytes read so far
  bool same = true;
  while (true) {
    const ssize_t n = ::read(f.fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kUnreadable;
    }
    if (n == 0) break;
    const auto count = static_cast<std::size_t>(n);
    total += count;
    if (total > kMaxFileBytes) return ReadResult::kUnreadable;  // it grew while being read
    if (same) {
      if (matched + count <= known.size() && std::memcmp(known.data() + matched, chunk.data(), count) == 0) {
        matched += count;
        continue;
      }
      same = false;
      changed->clear();
      changed->reserve(std::max(static_cast<std::size_t>(st.st_size), total));
      changed->assign(known.data(), matched);
    }
    changed->append(chunk.data(), count);
  }
  if (same && matched == known.size()) return ReadResult::kSame;
  if (same) changed->assign(known.data(), matched);
  return ReadResult::kChanged;
}

// Puts content into the file at path without ever cutting the old file (a
// new file beside it, flushed to the disk, renamed over it). Raises
// IniWriteError on any failure; the old file is then as it was.
void ReplaceFile(const std::string& path, const std::string& content) {
  // A read-only file refuses the write as it would refuse being opened for
  // writing; anything but a file in its place the file layer refuses.
  if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) throw IniWriteError(path);
  if (!ReplaceFileContents(path, content, nullptr)) throw IniWriteError(path);
}

}  // namespace

// The file's lines with an index of its sections and keys, and the writes of
// an update not yet on the disk. Lines are numbered: the file's lines first,
// then the lines that writes added.
struct IniFile::Document {
  struct Line {
    std::size_t begin = 0;
    std::size_t length = 0;   // of the text, without the line end
    std::uint8_t endSize = 0;  // "\r\n", "\n" or none (a last line without one)
  };
  struct Section {
    std::size_t first = 0, end = 0;  // the file's lines of the section: [first, end)
    std::size_t last = 0;            // its last non-empty line (the header if none)
    std::size_t added = kNone;       // a section that a write added: its index
    bool keysIndexed = false;
    std::unordered_map<std::string, std::size_t> keys;  // folded name -> first line
  };
  struct AddedSection {
    std::size_t header;
    std::vector<std::size_t> lines;
  };

  std::string content;
  std::vector<Line> lines;
  std::unordered_map<std::string, Section> sections;  // folded name -> the first section of that name

  // Writes not yet on the disk.
  std::vector<std::string> addedText;                         // line N + i
  std::unordered_map<std::size_t, std::string> rewritten;     // file line -> new text
  std::unordered_map<std::size_t, std::vector<std::size_t>> after;  // file line -> lines added behind it
  std::vector<AddedSection> addedSections;
  bool lastLineEnded = false;  // the file's last line gets the line end it lacked
  bool changed = false;
  bool unreadable = false;  // the file exists but could not be read
  FileStamp stamp;          // of the read that gave content; none after a write

  explicit Document(std::string bytes) : content(std::move(bytes)) { Parse(); }

  std::size_t FileLines() const { return lines.size(); }

  std::string_view Text(std::size_t id) const {
    if (id >= FileLines()) return addedText[id - FileLines()];
    if (!rewritten.empty()) {
      if (auto it = rewritten.find(id); it != rewritten.end()) return it->second;
    }
    const Line& l = lines[id];
    return std::string_view(content).substr(l.begin, l.length);
  }

  void Parse() {
    const char* data = content.data();
    const std::size_t size = content.size();
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < size) {
      const void* lf = std::memchr(data + pos, '\n', size - pos);
      Line line;
      line.begin = pos;
      if (!lf) {
        line.length = size - pos;
        pos = size;
      } else {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        line.length = at - pos;
        line.endSize = 1;
        if (line.length > 0 && data[at - 1] == '\r') {
          --line.length;
          line.endSize = 2;
        }
        pos = at + 1;
      }
      const std::size_t id = lines.size();
      lines.push_back(line);
      // Only headers and the non-empty lines of indexed sections matter here;
      // keys are indexed when their section is first asked for.
      std::size_t i = line.begin;
      const std::size_t textEnd = line.begin + line.length;
      while (i < textEnd && IsBlank(data[i])) ++i;
      if (i == textEnd) continue;
      if (data[i] == '[') {
        const LineKind k = Classify(std::string_view(data + line.begin, line.length));
        if (k.kind == LineKind::kHeader) {
          if (current) current->end = id;
          auto [it, isNew] = sections.try_emplace(Folded(k.name));
          current = isNew ? &it->second : nullptr;  // only the first section of a name counts
          if (current) current->first = current->last = id;
          continue;
        }
      }
      if (current) current->last = id;
    }
    if (current) current->end = lines.size();
  }

  Section* FindSection(std::string_view name) {
    auto it = sections.find(Folded(Trim(name)));
    return it == sections.end() ? nullptr : &it->second;
  }

  void IndexKeys(Section& s) {
    if (s.keysIndexed) return;
    s.keysIndexed = true;
    for (std::size_t id = s.first + 1; id < s.end; ++id) {
      const LineKind k = Classify(Text(id));
      if (k.kind == LineKind::kKey) s.keys.try_emplace(Folded(k.name), id);
    }
  }

  // The line of a key, or kNone.
  std::size_t FindKey(std::string_view section, std::string_view key) {
    Section* s = FindSection(section);
    if (!s) return kNone;
    IndexKeys(*s);
    auto it = s->keys.find(Folded(Trim(key)));
    return it == s->keys.end() ? kNone : it->second;
  }

  std::optional<std::string_view> Value(std::string_view section, std::string_view key) {
    const std::size_t id = FindKey(section, key);
    if (id == kNone) return std::nullopt;
    const std::string_view text = Text(id);
    return text.substr(text.find('=') + 1);
  }

  std::vector<std::string> Keys(std::string_view section) {
    std::vector<std::string> names;
    const Section* s = FindSection(section);
    if (!s) return names;
    auto add = [&](std::size_t id) {
      const LineKind k = Classify(Text(id));
      if (k.kind == LineKind::kKey) names.emplace_back(k.name);
    };
    auto addAfter = [&](std::size_t id) {
      if (auto it = after.find(id); it != after.end())
        for (std::size_t a : it->second) add(a);
    };
    if (s->added != kNone) {
      for (std::size_t id : addedSections[s->added].lines) add(id);
      return names;
    }
    addAfter(s->first);
    for (std::size_t id = s->first + 1; id < s->end; ++id) {
      add(id);
      addAfter(id);
    }
    return names;
  }

  std::size_t AddLine(std::string text) {
    addedText.push_back(std::move(text));
    return FileLines() + addedText.size() - 1;
  }

  // The file's last line gets a line end when it is rewritten or gets a
  // successor.
  void EndLastLineIf(std::size_t id) {
    if (id + 1 == FileLines() && lines[id].endSize == 0) lastLineEnded = true;
  }

  // One write, as the file would hold it after it. False when the new line
  // would not read back as the key it was written for (a name with "=",
  // "[" or a line break in it): the index must then be built again.
  bool Apply(std::string_view section, std::string_view key, const std::string& stored) {
    changed = true;
    Section* s = FindSection(section);
    if (s) {
      IndexKeys(*s);
      const std::string folded = Folded(Trim(key));
      if (auto it = s->keys.find(folded); it != s->keys.end()) {
        const std::size_t id = it->second;
        const std::string_view old = Text(id);
        const std::string keyText(Trim(old.substr(0, old.find('='))));
        std::string text = keyText + "=" + stored;
        const bool same = ReadsBackAs(text, keyText);
        if (id >= FileLines()) addedText[id - FileLines()] = std::move(text);
        else rewritten[id] = std::move(text);
        EndLastLineIf(id);
        return same;
      }
      std::string text = std::string(key) + "=" + stored;
      const bool same = ReadsBackAs(text, Trim(key));
      const std::size_t id = AddLine(std::move(text));
      if (s->added != kNone) {
        addedSections[s->added].lines.push_back(id);
      } else {
        after[s->last].push_back(id);
        EndLastLineIf(s->last);
      }
      s->keys.try_emplace(folded, id);
      return same;
    }
    std::string header = "[" + std::string(section) + "]";
    const LineKind h = Classify(header);
    const bool headerSame = h.kind == LineKind::kHeader && h.name == Trim(section) && header.find('\n') == std::string::npos;
    std::string text = std::string(key) + "=" + stored;
    const bool same = ReadsBackAs(text, Trim(key));
    if (FileLines() > 0) EndLastLineIf(FileLines() - 1);
    const std::size_t headerId = AddLine(std::move(header));
    const std::size_t id = AddLine(std::move(text));
    Section added;
    added.added = addedSections.size();
    added.keysIndexed = true;
    added.keys.emplace(Folded(Trim(key)), id);
    addedSections.push_back({headerId, {id}});
    sections.emplace(Folded(Trim(section)), std::move(added));
    return same && headerSame;
  }

  static bool ReadsBackAs(std::string_view text, std::string_view key) {
    const LineKind k = Classify(text);
    return k.kind == LineKind::kKey && k.name == key && text.find('\n') == std::string_view::npos;
  }

  std::string Serialize() const {
    std::size_t size = content.size() + 2;
    for (const std::string& t : addedText) size += t.size() + 2;
    for (const auto& [id, t] : rewritten) size += t.size();
    std::string out;
    out.reserve(size);
    auto addLines = [&](const std::vector<std::size_t>& ids) {
      for (std::size_t id : ids) {
        out += addedText[id - FileLines()];
        out += "\r\n";
      }
    };
    for (std::size_t id = 0; id < FileLines(); ++id) {
      const Line& l = lines[id];
      out += Text(id);
      if (l.endSize == 2) out += "\r\n";
      else if (l.endSize == 1) out += '\n';
      else if (lastLineEnded) out += "\r\n";
      if (!after.empty()) {
        if (auto it = after.find(id); it != after.end()) addLines(it->second);
      }
    }
    for (const AddedSection& s : addedSections) {
      out += addedText[s.header - FileLines()];
      out += "\r\n";
      addLines(s.lines);
    }
    return out;
  }
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::~IniFile() = default;

bool IniFile::Refresh() const {
  // Outside an update the document holds no writes; its bytes are those of
  // the last read or write.
  std::string changed;
  const bool known = doc_ && !doc_->changed && !doc_->unreadable;
  const FileStamp none;
  FileStamp stamp;
  switch (ReadComparing(path_, known ? std::string_view(doc_->content) : std::string_view(),
                        known ? doc_->stamp : none, &stamp, chunk_, &changed)) {
    case ReadResult::kSame:
      if (!known) doc_ = std::make_unique<Document>(std::string());
      doc_->stamp = stamp;
      return true;
    case ReadResult::kChanged:
      doc_ = std::make_unique<Document>(std::move(changed));
      doc_->stamp = stamp;
      return true;
    case ReadResult::kUnreadable:
      break;
  }
  // Reads as empty, and is looked at again by the next read.
  doc_ = std::make_unique<Document>(std::string());
  doc_->unreadable = true;
  return false;
}

IniFile::Document& IniFile::Current() const {
  if (!updating_ || !doc_) Refresh();
  return *doc_;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string_view> value = Current().Value(section, key);
  if (!value) return defaultValue;
  std::string_view v = Trim(*value);
  bool hex = false;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    hex = true;
    v.remove_prefix(2);
  }
  return ParseInteger(v, hex).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const std::optional<std::string_view> value = Current().Value(section, key);
  const std::string_view result = value ? *value : defaultValue;
  return std::string(result.substr(0, kMaxStringRead));
}

std::vector<std::string> IniFile::ReadKeys(std::string_view section) const {
  return Current().Keys(section);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (updating_) {
    Store(section, key, value);
    return;
  }
  BeginUpdate();
  Store(section, key, value);
  EndUpdate();
}

void IniFile::BeginUpdate() {
  if (updating_) return;
  updateWrote_ = false;
  // An existing file that cannot be read would be emptied by rewriting it.
  updateFailed_ = !Refresh();
  updating_ = true;
}

void IniFile::Store(std::string_view section, std::string_view key, std::string_view value) {
  updateWrote_ = true;
  if (updateFailed_) return;
  // A line break inside a value would split the key's line in two; it is
  // stored as a blank so that the rest of the value and of the file survive.
  std::string stored(value);
  for (char& c : stored) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (!doc_->Apply(section, key, stored)) {
    // The line reads back as something else: index the file as it now is.
    std::string bytes = doc_->Serialize();
    doc_ = std::make_unique<Document>(std::move(bytes));
    doc_->changed = true;
  }
}

void IniFile::EndUpdate() {
  if (!updating_) return;
  updating_ = false;
  if (!updateWrote_) return;
  if (updateFailed_) {
    Refused();
    return;
  }
  std::string bytes = doc_->Serialize();
  try {
    ReplaceFile(path_, bytes);
  } catch (const IniWriteError&) {
    doc_.reset();  // the disk holds the old file; the next read looks at it
    Refused();
    return;
  }
  doc_ = std::make_unique<Document>(std::move(bytes));
}

void IniFile::Refused() {
  const IniWriteError error(path_);
  if (!onWriteError_) throw error;
  onWriteError_(error);
}

}  // namespace kestrin
