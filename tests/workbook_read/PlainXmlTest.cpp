// The quick reader of plain XML against expat: what it reads it must read as expat does, whatever the
// chunks the bytes come in; what it does not read it must leave to expat.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "workbook/read/PlainXml.h"
#include "workbook_read/XmlEventLog.h"

namespace quorvel::workbook::detail {
namespace {

using test::expatLog;
using test::QuickEnd;

// The quick reader's log with the bytes handed over in chunks of `chunk` bytes; nullopt when it leaves.
std::optional<std::string> quickLog(std::string_view xml, std::size_t chunk) {
    // quickRead feeds the text in pieces of `chunk` bytes and returns how the reading ended
    // together with the event log, so that log can be compared directly with expat's.
    const test::QuickRead read = test::quickRead(xml, chunk);
    // ADD_FAILURE records the fault and lets the function go on to return nullopt. Without it an
    // unfinished read would look like an ordinary leave, and the LeftToExpat cases would pass on
    // it.
    if (read.end == QuickEnd::Unfinished) {
        ADD_FAILURE() << "neither done nor left at the end";
    }
    return read.end == QuickEnd::Done ? std::optional(read.log) : std::nullopt;
}

// This sheet has to stay inside the subset the quick reader handles, or the comparison with expat
// fails. So references stand in text and not in attribute values, and "]] &gt;" has a space that
// keeps it from being the forbidden end of a CDATA section. It still mixes both quote styles,
// spaces around "=", three-byte characters, a reference beyond U+FFFF, prefixed names and white
// space after the root.
const char* const kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" xmlns:x14ac=\"urn:x14ac\">"
    "<dimension ref=\"A1:C2\"/><sheetData>"
    "<row r=\"1\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"inlineStr\"><is><t>学号</t></is></c>"
    "<c r='B1' t='s'><v>0</v></c><c r=\"C1\" s=\"2\"><v>85.5</v></c></row>\n"
    "  <row r=\"2\"><c r=\"A2\" t=\"str\"><f>A1&amp;\"x\"</f><v>a &lt;b&gt; &quot;c&quot; &apos;d&apos; &#38;&#x4E2D;"
    "&#x1F600;</v></c><c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 张 三 ]] &gt; </t></is></c>"
    "<c r=\"C2\"   t = \"b\" ><v>1</v></c></row></sheetData>"
    "<x:ext xmlns:x=\"urn:x\" x:uri=\"u\"/><r:id r:id=\"rId1\"/></worksheet>\n\t ";

TEST(PlainXml, aWorksheetReadsAsExpatReadsItWhateverTheChunks) {
    const auto expected = expatLog(kSheet);
    // If expat refused the sheet and the quick reader left it, the two empty results would compare
    // equal, so the expected log must exist first.
    ASSERT_TRUE(expected);
    // One-byte chunks cut between every two bytes, inside names, references and multi-byte
    // characters alike; the longer ones move the cuts about and leave whole tokens in a chunk.
    for (std::size_t chunk = 1; chunk <= 64; ++chunk) {
        EXPECT_EQ(quickLog(kSheet, chunk), expected) << "chunks of " << chunk;
    }
    // 65536 bytes is more than the sheet holds, so it arrives in one piece.
    EXPECT_EQ(quickLog(kSheet, 1 << 16), expected);
    // Three-byte chunks split the tag as "<a/" and ">", between the slash and the bracket.
    EXPECT_EQ(quickLog("<a/>", 3), expatLog("<a/>"));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The text is read as a C string and ends at its first zero byte.
struct Document {
    const char* name;
    const char* xml;
};

// Each of these is outside the subset: the quick reader must leave it, well-formed or not, and expat decides.
class LeftToExpat : public testing::TestWithParam<Document> {};

TEST_P(LeftToExpat, theQuickReaderLeaves) {
    // The decision to leave must not depend on where the cuts fall: every byte alone, a few bytes
    // at a time, and the whole document at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
        EXPECT_EQ(quickLog(GetParam().xml, chunk), std::nullopt) << GetParam().xml << " in chunks of " << chunk;
    }
}

// Some rows are well-formed XML, such as the comment and the CDATA section, others are not. In
// "sameLocalName" p and q are bound to the same URI, so p:b and q:b are one attribute given twice.
// In "prefixOutOfScope" the binding of p ends with the empty element b, before p:c uses it.
INSTANTIATE_TEST_SUITE_P(
    Documents, LeftToExpat,
    testing::Values(
        Document{"empty", ""}, Document{"onlySpace", "  \n"}, Document{"byteOrderMark", "\xEF\xBB\xBF<a/>"},
        Document{"utf16Declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
        Document{"latin1Declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
        Document{"version11", "<?xml version=\"1.1\"?><a/>"},
        Document{"declarationNotFirst", " <?xml version=\"1.0\"?><a/>"},
        Document{"declarationWithoutVersion", "<?xml encoding=\"UTF-8\"?><a/>"},
        Document{"doctype", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"}, Document{"comment", "<a><!-- c --></a>"},
        Document{"cdata", "<a><![CDATA[x]]></a>"}, Document{"processingInstruction", "<a><?pi x?></a>"},
        Document{"carriageReturnInText", "<a>x\r\ny</a>"}, Document{"tabInAttribute", "<a b=\"x\ty\"/>"},
        Document{"referenceInAttribute", "<a b=\"&amp;\"/>"}, Document{"unknownEntity", "<a>&nbsp;</a>"},
        Document{"badCharacterReference", "<a>&#1;</a>"}, Document{"surrogateReference", "<a>&#xD800;</a>"},
        Document{"cdataEndInText", "<a>]]></a>"}, Document{"controlCharacter", "<a>\x01</a>"},
        Document{"invalidUtf8", "<a>\xC3\x28</a>"}, Document{"overlongUtf8", "<a>\xC0\xAF</a>"},
        Document{"nonCharacterFFFE", "<a>\xEF\xBF\xBE</a>"}, Document{"nonAsciiName", "<名/>"},
        Document{"unboundPrefix", "<x:a/>"}, Document{"unboundAttributePrefix", "<a y:b=\"1\"/>"},
        Document{"prefixOutOfScope", "<a><b xmlns:p=\"u\"/><p:c/></a>"},
        Document{"emptyPrefixBinding", "<a xmlns:p=\"\"/>"}, Document{"reservedPrefix", "<a xmlns:xml=\"urn:other\"/>"},
        Document{"duplicateAttribute", "<a b=\"1\" b=\"2\"/>"},
        Document{"sameLocalName", "<a xmlns:p=\"u\" xmlns:q=\"u\" p:b=\"1\" q:b=\"2\"/>"},
        Document{"attributesWithoutSpace", "<a b=\"1\"c=\"2\"/>"}, Document{"unquotedAttribute", "<a b=1/>"},
        Document{"mismatchedEnd", "<a><b></a></b>"}, Document{"unclosedRoot", "<a><b/>"},
        Document{"twoRoots", "<a/><b/>"}, Document{"textAfterRoot", "<a/>x"}, Document{"textBeforeRoot", "x<a/>"},
        Document{"twoColons", "<a:b:c/>"}, Document{"cutInTag", "<a><b c=\"1\""}),
    [](const auto& row) { return std::string(row.param.name); });

// A handler that fails stops the quick reader too: the part is then read by expat, which words the fault.
TEST(PlainXml, aFailingHandlerMakesItLeave) {
    class Failing : public PlainXmlReader::Events {
    public:
        // The flag latches: the <ok/> after <bad/> must not clear it. As start returns nothing,
        // the failure is signalled through stopped().
        void start(std::string_view name, const char**) override { m_failed = m_failed || name == "bad"; }
        void end(std::string_view) override {}
        bool stopped() const override { return m_failed; }

    private:
        bool m_failed = false;
    };
    Failing events;
    PlainXmlReader reader(events);
    // The text is well-formed and needs nothing outside the subset, so a result of Leave comes
    // from the handler and not from the XML.
    std::string xml = "<a><ok/><bad/><ok/></a>";
    EXPECT_EQ(reader.feed(xml, true), PlainXmlReader::Result::Leave);
}

}  // namespace
}  // namespace quorvel::workbook::detail
