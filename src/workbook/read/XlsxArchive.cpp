/*
 * Reads the parts of a ZIP archive held in memory and feeds their XML to a handler. open() comes
 * first, since the lookups and parse() work on the archive handle it sets. parse() finds a part,
 * checks its declared size, then tries readQuickly() if the handler allows it and falls back to
 * readByExpat() on a freshly opened entry. Both readers add to one running count of unpacked
 * bytes, so the limit covers the parts of the archive together, not each alone.
 */
#include "workbook/read/XlsxArchive.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "text/AsciiCase.h"

namespace quorvel::workbook::detail {

// Discarding closes the archive without writing anything back, and also releases the source that
// the archive took over in open().
XlsxArchive::~XlsxArchive() {
    if (m_zip) {
        m_z.zip_discard(m_zip);
    }
}

bool XlsxArchive::open(std::string_view bytes, std::string& error) {
    zip_error_t zerror;
    m_z.zip_error_init(&zerror);
    // The 0 tells libzip not to free the buffer, which still belongs to the caller.
    zip_source_t* source = m_z.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
    if (source) {
        m_zip = m_z.zip_open_from_source(source, ZIP_RDONLY, &zerror);
        if (!m_zip) {
            // libzip takes over the source only when opening succeeds; after a failure it is still
            // ours to free.
            m_z.zip_source_free(source);
        }
    }
    if (!m_zip) {
        // The text belongs to zerror, so it is copied into `error` before zip_error_fini()
        // releases it.
        error = m_z.zip_error_strerror(&zerror);
    }
    m_z.zip_error_fini(&zerror);
    return m_zip != nullptr;
}

zip_int64_t XlsxArchive::locate(const std::string& part) const {
    const zip_int64_t index = m_z.zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE);
    if (index >= 0) {
        return index;
    }
    // The second try is for archives that store backslashes: "xl/workbook.xml" is looked up again
    // as "xl\workbook.xml". A negative result here means neither spelling was found.
    std::string backslashed = part;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    return m_z.zip_name_locate(m_zip, backslashed.c_str(), ZIP_FL_NOCASE);
}

std::string XlsxArchive::duplicatePart() const {
    std::vector<std::string> names;
    const zip_int64_t count = m_z.zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = m_z.zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
        std::string key = name ? name : "";
        for (char& c : key) {
            // Names are folded for case and slashes as locate() treats them, so "XL\Workbook.xml"
            // and "xl/workbook.xml" count as the same part. The name returned is this folded form,
            // not the stored spelling.
            c = c == '\\' ? '/' : text::asciiLower(c);
        }
        names.push_back(std::move(key));
    }
    // Sorting brings equal names next to each other, which adjacent_find() relies on.
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    return twice == names.end() ? std::string() : *twice;
}

zip_file_t* XlsxArchive::openPart(zip_int64_t index, const std::string& part, const std::string& file, ReadError& error,
                                  std::string& message) {
    zip_file_t* entry = m_z.zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!entry) {
        // libzip reports a missing or wrong password only when the entry is opened, so this is
        // where a protected workbook is told apart from a damaged one.
        const int code = m_z.zip_error_code_zip(m_z.zip_get_error(m_zip));
        error = (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) ? ReadError::Encrypted : ReadError::Damaged;
        message = error == ReadError::Encrypted ? file + " is protected with a password to open"
                                                : file + " is damaged: its part \"" + part + "\" cannot be opened (" +
                                                      m_z.zip_strerror(m_zip) + ")";
    }
    return entry;
}

bool XlsxArchive::parse(const std::string& part, XmlHandler& handler, const std::string& file, ReadError& error,
                        std::string& message) {
    const zip_int64_t index = locate(part);
    if (index < 0) {
        error = ReadError::Damaged;
        message = file + " is damaged: its part \"" + part + "\" is missing";
        return false;
    }
    zip_stat_t stat;
    m_z.zip_stat_init(&stat);
    // Refuses a part by its declared size before unpacking any of it. With a limit of 1000 and 700
    // bytes already counted, a part claiming 300 passes and one claiming 301 does not. Subtracting
    // avoids the overflow that adding a huge declared size could cause. An entry without a known
    // size goes on to be counted while it is read.
    if (m_z.zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > m_maxUnpacked - m_unpacked) {
        error = ReadError::TooLarge;
        message = file + " unpacks to more than " + std::to_string(m_maxUnpacked) + " bytes (part \"" + part +
                  "\" alone claims " + std::to_string(stat.size) + " bytes)";
        return false;
    }
    std::unique_ptr<zip_file_t, decltype(m_z.zip_fclose)> entry(openPart(index, part, file, error, message),
                                                                m_z.zip_fclose);
    if (!entry) {
        return false;
    }
    if (handler.readsQuickly()) {
        // Kept so that a second reading does not count the same bytes twice: if 700 were counted
        // before and the quick reader took 200, expat starts again from 700.
        const std::size_t unpacked = m_unpacked;
        if (readQuickly(entry.get(), stat, handler)) {
            return true;
        }
        // Read again from the start by expat. The quick reader only ever decides how fast a part is
        // read, so whatever made it leave, expat alone finds and words any fault: a damaged part gives
        // the same message whichever reader met it first.
        m_unpacked = unpacked;
        // The handler may already hold events from the quick reader, and expat will deliver them
        // all again from the beginning.
        handler.restart();
        entry.reset(m_z.zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
        if (!entry) {
            error = ReadError::Damaged;
            message =
                file + " is damaged: its part \"" + part + "\" cannot be opened (" + m_z.zip_strerror(m_zip) + ")";
            return false;
        }
    }
    if (stat.valid & ZIP_STAT_SIZE) {
        handler.expectBytes(static_cast<std::size_t>(stat.size));
    }
    return readByExpat(entry.get(), part, handler, file, error, message);
}

bool XlsxArchive::readByExpat(zip_file_t* entry, const std::string& part, XmlHandler& handler, const std::string& file,
                              ReadError& error, std::string& message) {
    // Expat joins namespace and local name with the '\x01' given here, and localName() cuts at
    // that same character, so the two must agree.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, '\x01'), XML_ParserFree);
    // Lets the handler's fail() stop this parser from inside a callback.
    handler.m_parser = parser.get();
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const char* name, const char** attrs) {
            static_cast<XmlHandler*>(data)->start(localName(name), attrs);
        },
        [](void* data, const char* name) { static_cast<XmlHandler*>(data)->end(localName(name)); });
    // Expat may deliver one run of text in several calls, for instance at a buffer boundary, so
    // handlers have to join the pieces.
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const char* s, int length) {
        static_cast<XmlHandler*>(data)->text(std::string_view(s, static_cast<std::size_t>(length)));
    });
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void* data, const char*, const char*, const char*, int) {
        static_cast<XmlHandler*>(data)->fail(ReadError::Damaged, "a document type declaration");
    });
    // Asks the parser for its line when called, so the message gives the place where parsing
    // stopped.
    const auto where = [&] {
        return file + " is damaged: part \"" + part + "\", line " +
               std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": ";
    };
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const zip_int64_t got = m_z.zip_fread(entry, buffer.data(), buffer.size());
        if (got < 0) {
            error = ReadError::Damaged;
            message = file + " is damaged: its part \"" + part + "\" cannot be unpacked (" +
                      m_z.zip_file_strerror(entry) + ")";
            return false;
        }
        m_unpacked += static_cast<std::size_t>(got);
        // Checked before the chunk is parsed, so the handler never sees the chunk that crosses the
        // limit.
        if (m_unpacked > m_maxUnpacked) {
            error = ReadError::TooLarge;
            message = file + " unpacks to more than " + std::to_string(m_maxUnpacked) + " bytes (reached in part \"" +
                      part + "\")";
            return false;
        }
        // An empty read marks the end. Expat still needs this final call with no bytes, as only
        // then does it report a document that was cut short.
        const bool last = got == 0;
        const XML_Status status = XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), last);
        // The handler's error comes before expat's status: fail() also makes XML_Parse() return an
        // error, but one that only says parsing was aborted. Only damage gets the file and line
        // prefix; other messages are passed on as the handler wrote them.
        if (handler.m_error != ReadError::None) {
            error = handler.m_error;
            message = handler.m_error == ReadError::Damaged ? where() + handler.m_message : handler.m_message;
            return false;
        }
        if (status != XML_STATUS_OK) {
            error = ReadError::Damaged;
            message = where() + XML_ErrorString(XML_GetErrorCode(parser.get()));
            return false;
        }
        if (last) {
            return true;
        }
    }
}

// The part through PlainXmlReader; false when it leaves, or on anything amiss (an unpacking error,
// the unpacked limit), all of which the reading by expat then meets and reports at its own place.
bool XlsxArchive::readQuickly(zip_file_t* entry, const zip_stat_t& stat, XmlHandler& handler) {
    if (stat.valid & ZIP_STAT_SIZE) {
        handler.expectBytes(static_cast<std::size_t>(stat.size));
    }
    // No expat parser runs here, so fail() only records the error, which stopped() then shows.
    handler.m_parser = nullptr;
    PlainXmlReader reader(handler);
    constexpr std::size_t kChunk = 1 << 16;
    std::string pending;
    for (;;) {
        const std::size_t kept = pending.size();
        // New bytes go behind those still pending. With 100 kept, the buffer grows to 65636 bytes
        // and is then cut to 100 plus what was really read.
        pending.resize(kept + kChunk);
        const zip_int64_t got = m_z.zip_fread(entry, pending.data() + kept, kChunk);
        if (got < 0) {
            return false;
        }
        pending.resize(kept + static_cast<std::size_t>(got));
        m_unpacked += static_cast<std::size_t>(got);
        if (m_unpacked > m_maxUnpacked) {
            return false;
        }
        switch (reader.feed(pending, got == 0)) {
            case PlainXmlReader::Result::Done:
                return true;
            case PlainXmlReader::Result::Leave:
                return false;
            case PlainXmlReader::Result::Continue:
                // The reader wants more input but the part has ended; leaving here hands it to
                // expat and keeps the loop from running forever.
                if (got == 0) {
                    return false;
                }
                break;
        }
    }
}

}  // namespace quorvel::workbook::detail
