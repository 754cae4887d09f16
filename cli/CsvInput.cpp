// SPDX-License-Identifier: MIT
#include "CsvInput.h"

#include "Text.h"

#include <algorithm>
#include <cstring>

using analysis::Field;
using analysis::fieldNamed;
using analysis::InputError;
using analysis::quotedText;
using analysis::sigmaName;
using analysis::storeField;
using analysis::valueName;

namespace {

constexpr std::size_t kReadSize = 1 << 16; // the buffer grows from this to the longest record
// A record of thirty numbers and a few pass-through columns is well under a kilobyte.
constexpr std::size_t kLongestRecord = 1 << 20;

bool isBlankRecord(std::string_view r) { return r.find_first_not_of(" \t") == std::string_view::npos; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// "line 12, column 7" of a byte of a record that starts on `line`; a quoted field may have
// carried the record over line ends.
std::string placeOf(std::string_view record, long line, std::size_t byte) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < byte && i < record.size(); ++i)
        if (record[i] == '\n' || (record[i] == '\r' && (i + 1 >= record.size() || record[i + 1] != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(byte - lineStart + 1);
}

// One field of a record: its text as written, and as it reads (without its quotes).
struct CsvField {
    std::string_view raw;
    std::string_view value;
    std::size_t offset;
};

// Calls visit(field) for each field of a record holding quotes; `scratch` holds the value of
// a quoted field with doubled quotes.
template <typename Visit>
void splitQuoted(std::string_view record, long line, const std::string& source, std::string& scratch, Visit visit) {
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        std::string_view value;
        if (i < record.size() && record[i] == '"') {
            scratch.clear();
            ++i;
            while (true) {
                if (i >= record.size())
                    throw InputError(source + ", " + placeOf(record, line, start) + ": a quoted field is not closed");
                if (record[i] == '"') {
                    if (i + 1 < record.size() && record[i + 1] == '"') {
                        scratch += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                scratch += record[i++];
            }
            if (i < record.size() && record[i] != ',')
                throw InputError(source + ", " + placeOf(record, line, i) +
                                 ": text after the closing quote of a field");
            value = scratch;
        } else {
            const std::size_t comma = record.find(',', i);
            i = comma == std::string_view::npos ? record.size() : comma;
            value = record.substr(start, i - start);
        }
        visit(CsvField{record.substr(start, i - start), value, start});
        if (i >= record.size())
            break;
        ++i; // the comma
    }
}

template <typename Visit> void splitPlain(std::string_view record, Visit visit) {
    std::size_t start = 0;
    while (true) {
        const char* comma = static_cast<const char*>(std::memchr(record.data() + start, ',', record.size() - start));
        const std::size_t end = comma ? static_cast<std::size_t>(comma - record.data()) : record.size();
        const std::string_view text = record.substr(start, end - start);
        visit(CsvField{text, text, start});
        if (!comma)
            break;
        start = end + 1;
    }
}

} // namespace

CsvReader::CsvReader(io::ByteSource& in) : m_in(in) {}

// Moves the unread bytes to the front and reads more after them; false at the end.
bool CsvReader::fill() {
    if (m_eof)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < kReadSize / 2)
        m_buffer.resize(std::max(m_buffer.size() * 2, m_end + kReadSize));
    const std::size_t got = m_in.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_end += got;
    if (m_first) {
        m_first = false;
        if (m_end - m_begin >= 3 && std::memcmp(m_buffer.data() + m_begin, "\xEF\xBB\xBF", 3) == 0)
            m_begin += 3; // a byte-order mark
    }
    return true;
}

bool CsvReader::next(std::string& out, long& line, bool& quoted, std::string& error) {
    while (true) {
        std::size_t pos = 0, terminator = 0;
        bool inQuotes = false, sawQuote = false, ended = false;
        long linesInside = 0;
        while (!ended) {
            if (pos > kLongestRecord) { // /dev/zero, a binary file, an open quote: never a record
                error = source() + ", line " + std::to_string(m_line) + ": a record longer than " +
                        std::to_string(kLongestRecord) + " bytes, the most a batch record may be" +
                        (inQuotes ? " (a quoted field that is never closed?)" : "");
                m_begin = m_end;
                m_eof = true;
                return false;
            }
            if (m_begin + pos == m_end && !fill()) { // the end of the input
                if (pos == 0)
                    return false;
                if (inQuotes) {
                    error = source() + ", line " + std::to_string(m_line) +
                            ": a quoted field is not closed by the end of the input";
                    m_begin = m_end;
                    return false;
                }
                break;
            }
            const char* at = m_buffer.data() + m_begin + pos;
            const std::size_t left = m_end - m_begin - pos;
            if (!inQuotes) { // skip to the next quote or line end
                const char* lf = static_cast<const char*>(std::memchr(at, '\n', left));
                const std::size_t span = lf ? static_cast<std::size_t>(lf - at) : left;
                const char* quote = static_cast<const char*>(std::memchr(at, '"', span));
                const char* cr = static_cast<const char*>(
                    std::memchr(at, '\r', quote ? static_cast<std::size_t>(quote - at) : span));
                const char* stop = cr ? cr : quote ? quote : lf;
                if (!stop) {
                    pos += left;
                    continue;
                }
                pos += static_cast<std::size_t>(stop - at);
                at = stop;
            }
            const char c = *at;
            if (c == '"') {
                sawQuote = true;
                if (!inQuotes) {
                    // Only a quote that starts a field opens a quoted one: in 5" disk it is a
                    // character of the field.
                    inQuotes = pos == 0 || m_buffer[m_begin + pos - 1] == ',';
                    ++pos;
                } else {
                    if (m_begin + pos + 1 == m_end)
                        fill(); // is it a doubled quote?
                    const bool doubled = m_begin + pos + 1 < m_end && m_buffer[m_begin + pos + 1] == '"';
                    inQuotes = doubled;
                    pos += doubled ? 2 : 1;
                }
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && m_begin + pos + 1 == m_end)
                    fill(); // is it CR LF?
                const bool crlf = c == '\r' && m_begin + pos + 1 < m_end && m_buffer[m_begin + pos + 1] == '\n';
                if (inQuotes) {
                    ++linesInside;
                    pos += crlf ? 2 : 1;
                } else {
                    terminator = crlf ? 2 : 1;
                    ended = true;
                }
            } else {
                ++pos;
            }
        }
        const std::string_view record(m_buffer.data() + m_begin, pos);
        line = m_line;
        m_line += linesInside + (terminator > 0 ? 1 : 0);
        m_begin += pos + terminator;
        if (isBlankRecord(record) || record.front() == '#')
            continue; // blank lines and comments
        out.append(record);
        quoted = sawQuote;
        return true;
    }
}

CsvLayout CsvReader::readHeader() {
    std::string text, error;
    long line = 0;
    bool quoted = false;
    if (!next(text, line, quoted, error))
        throw InputError(error.empty() ? source() + ": no header row" : error);
    CsvLayout layout;
    std::string scratch;
    const auto column = [&](const CsvField& f) {
        const std::string_view name = trimmed(f.value);
        const auto field = fieldNamed(name);
        if (field)
            for (const auto& seen : layout.columns)
                if (seen && seen->index == field->index && seen->sigma == field->sigma)
                    throw InputError(source() + ", " + placeOf(text, line, f.offset) + ": the column " +
                                     quotedText(name) + " appears twice");
        if (!field) {
            layout.passthroughNames.emplace_back(name);
            layout.passthroughHeader.append(f.raw).append(",");
        }
        layout.columns.push_back(field);
    };
    if (quoted)
        splitQuoted(text, line, source(), scratch, column);
    else
        splitPlain(text, column);
    std::string missing;
    std::size_t missingCount = 0;
    for (std::size_t i = 0; i < 2 * OBSERVATION_COUNT; ++i) {
        const Field wanted{i / 2, i % 2 == 1};
        const bool present = std::any_of(layout.columns.begin(), layout.columns.end(), [&](const auto& c) {
            return c && c->index == wanted.index && c->sigma == wanted.sigma;
        });
        if (!present && missingCount++ < 4)
            missing +=
                (missing.empty() ? "" : ", ") + (wanted.sigma ? sigmaName(wanted.index) : valueName(wanted.index));
    }
    if (missingCount > 0)
        throw InputError(source() + ", line " + std::to_string(line) + ": the header lacks " +
                         std::to_string(missingCount) + " of the thirty columns (" + missing +
                         (missingCount > 4 ? ", ..." : "") + "); it must name Xo, sigma-Xo, ..., OK, sigma-OK");
    return layout;
}

bool CsvReader::readBlock(CsvBlock& block, std::size_t maxRecords) {
    block.text.clear();
    block.records.clear();
    block.error.clear();
    block.firstRow = m_rows + 1;
    while (block.records.size() < maxRecords) {
        long line = 0;
        bool quoted = false;
        const std::size_t offset = block.text.size();
        if (!next(block.text, line, quoted, block.error))
            break;
        block.records.push_back(CsvRecord{offset, block.text.size() - offset, line, quoted});
    }
    m_rows += static_cast<long>(block.records.size());
    return !block.records.empty() || !block.error.empty();
}

void parseRecord(std::string_view record, long line, bool quoted, const CsvLayout& layout, const std::string& source,
                 ObservationSet& set, std::vector<std::string_view>& passthrough) {
    passthrough.clear();
    std::size_t column = 0;
    const auto field = [&](const CsvField& f) {
        if (column >= layout.columns.size())
            throw InputError(source + ", " + placeOf(record, line, f.offset) + ": more fields than the header's " +
                             std::to_string(layout.columns.size()));
        if (const auto& target = layout.columns[column])
            storeField(set, *target, f.value, [&] { return source + ", " + placeOf(record, line, f.offset); });
        else
            passthrough.push_back(f.raw);
        ++column;
    };
    thread_local std::string scratch;
    if (quoted)
        splitQuoted(record, line, source, scratch, field);
    else
        splitPlain(record, field);
    if (column != layout.columns.size())
        throw InputError(source + ", line " + std::to_string(line) + ": " + std::to_string(column) +
                         " fields, the header has " + std::to_string(layout.columns.size()));
}
