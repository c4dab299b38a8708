// The XML reader against XML 1.0 and its namespaces: what a well-formed document reads as, what is refused and
// where, and how a document is told from a list of another form. Many cases were once read wrongly (found by
// running the reader beside expat); each stays here as a line of a table.

#include "framework/Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An element as "{namespace}name[attribute=value ...](text)" followed by its children, in document order.
std::string Dump(const CXmlElement& e) {
    // An element without a namespace gets no braces, so "c" after xmlns="" and "{urn:x}c" stay
    // distinct in the expected strings.
    std::string out = (e.ns.empty() ? "" : "{" + e.ns + "}") + e.name;
    // Namespace declarations are attributes here too: xmlns:si shows up between the brackets
    // beside the ordinary ones.
    if (!e.attributes.empty()) {
        out += "[";
        // The first attribute gets no leading space, the others one, as in "[a=1 b=2]". Values are
        // written raw, so a tab kept by a reference appears as a real tab in the expected text.
        for (size_t i = 0; i < e.attributes.size(); ++i)
            out += (i ? " " : "") + e.attributes[i].first + "=" + e.attributes[i].second;
        out += "]";
    }
    if (!e.text.empty()) out += "(" + e.text + ")";
    // Children carry no mark of depth: <r><c/><d/></r> and <r><c><d/></c></r> both give "r c d".
    for (const CXmlElement& child : e.children)
        out += " " + Dump(child);
    return out;
}

// Widens each byte to two by adding a zero byte, which is right for ASCII only. After the byte
// order mark, "<" becomes 00 3C in big-endian order and 3C 00 in little-endian.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The braces pick the initializer-list constructor, which gives two characters with the zero
    // byte kept. Parentheses around '\0', c would mean zero copies of c and add nothing.
    for (char c : ascii)
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

// Compares the Dump of the whole tree with one string, so that a stray attribute, text or child
// fails a case as surely as a missing one.
TEST(Xml, WellFormedDocumentsReadAsTheStandardSays) {
    const struct {
        // Used in the failure message alone, to tell which row of the table went wrong.
        const char* name;
        // A std::string and not a C string, because the UTF-16 documents contain zero bytes.
        std::string document;
        const char* read;
    } cases[] = {
        {"commented-out markup stays a comment, even after \"<!-->\"", "<r><!--> <Deny FileName=\"*\"/> --></r>", "r"},
        {"attribute white space made spaces, a referenced tab kept", "<r a=\"x\ty\r\nz\n&#9;.\"/>", "r[a=x y z \t.]"},
        {"CR LF and a lone CR in text made LF", "<r>a\r\nb\rc</r>", "r(a\nb\nc)"},
        {"CDATA and references in text", "<r>&lt;<![CDATA[<x>&amp;]]>&#x41;</r>", "r(<<x>&amp;A)"},
        {"a long character reference", "<r a=\"&#x0000000000041;&#0000000066;\"/>", "r[a=AB]"},
        {"\">\" alone in text", "<r>a > b ]] ></r>", "r(a > b ]] >)"},
        {"names beyond ASCII by the fifth edition", "<\xC3\xA9t\xC3\xA9 _\xE2\x80\xBF" "a\xCC\x80=\"1\"/>",
         "\xC3\xA9t\xC3\xA9[_\xE2\x80\xBF" "a\xCC\x80=1]"},
        {"declaration with encoding and standalone",
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes' ?>\n<r/>", "r"},
        {"UTF-16 whose declaration still names UTF-8",
         Utf16("<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"1\"/>", false), "r[a=1]"},
        {"UTF-16 big-endian declaring UTF-16", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", true), "r"},
        {"a processing instruction whose target begins with xml", "<?xml-stylesheet href='a'?><r><?pi?></r>", "r"},
        {"a prefixed namespace", "<si:r xmlns:si=\"urn:x\"><si:c a=\"1\"/><d/></si:r>",
         "{urn:x}r[xmlns:si=urn:x] {urn:x}c[a=1] d"},
        {"a default namespace, undeclared again", "<r xmlns=\"urn:x\"><c xmlns=\"\"/></r>",
         "{urn:x}r[xmlns=urn:x] c[xmlns=]"},
        {"the xml prefix needs no declaration", "<r xml:lang=\"en\"/>", "r[xml:lang=en]"},
        {"C1 controls are characters", "<r>\xC2\x85</r>", "r(\xC2\x85)"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that nothing left by one document can reach the comparison
        // of the next.
        CXmlElement root;
        std::string error;
        // ASSERT ends the test at the first document that is refused, since the tree of a failed
        // parse is not worth comparing; the reader's own error goes into the message.
        ASSERT_TRUE(ParseXml(c.document, root, error)) << c.name << ": " << error;
        EXPECT_EQ(c.read, Dump(root)) << c.name;
    }
}

TEST(Xml, WhatIsNotWellFormedIsRefusedWithItsLine) {
    const struct {
        const char* name;
        std::string document;
        const char* error;
    } cases[] = {
        {"\"--\" inside a comment", "<r>\n<!-- a -- b --></r>", "line 2: \"--\" inside a comment"},
        {"a comment ending in \"--->\"", "<r><!-- a ---></r>", "line 1: \"--\" inside a comment"},
        {"\"]]>\" in text", "<r>\na ]]> b</r>", "line 2: \"]]>\" in text"},
        {"bytes that are not UTF-8", "<r>\n<c a=\"\xE9t\xE9\"/></r>", "line 2: bytes that are not UTF-8"},
        {"an overlong UTF-8 form", "<r>\xC0\xBC</r>", "line 1: bytes that are not UTF-8"},
        {"a UTF-8 surrogate", "<r>\xED\xA0\x80</r>", "line 1: bytes that are not UTF-8"},
        {"another declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
         "line 1: the document is in encoding ISO-8859-1"},
        {"UTF-16 declared without its mark", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
         "line 1: the document declares UTF-16"},
        {"a control character", "<r>\n\x01</r>", "line 2: character U+0001 is not allowed in XML"},
        {"a control character in a comment", "<r><!-- \x1B --></r>", "line 1: character U+001B"},
        {"U+FFFE", "<r>\xEF\xBF\xBE</r>", "line 1: character U+FFFE"},
        {"a reference to a control character", "<r a=\"&#1;\"/>", "line 1: unknown reference \"&#1;\""},
        {"a reference to a surrogate", "<r>&#xD800;</r>", "line 1: unknown reference \"&#xD800;\""},
        {"a reference beyond Unicode", "<r>&#x110000;</r>", "line 1: unknown reference \"&#x110000;\""},
        {"a reference without digits", "<r>&#x;</r>", "line 1: \"&\" that starts no reference"},
        {"a reference without its semicolon", "<r a=\"&amp\"/>", "line 1: \"&\" that starts no reference"},
        {"declaration without a version", "<?xml encoding=\"UTF-8\"?><r/>", "line 1: the XML declaration"},
        {"declaration of version 2", "<?xml version=\"2.0\"?><r/>", "line 1: the XML declaration gives no version"},
        {"declaration in the wrong order", "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?><r/>",
         "line 1: the XML declaration is malformed"},
        {"declaration without spaces", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>",
         "line 1: the XML declaration is malformed"},
        {"standalone neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><r/>",
         "line 1: the XML declaration's standalone"},
        {"a declaration after white space", "\n<?xml version=\"1.0\"?><r/>", "line 2: an XML declaration that is"},
        {"a second declaration", "<?xml version=\"1.0\"?><r><?xml version=\"1.0\"?></r>",
         "line 1: an XML declaration that is"},
        {"a processing instruction without a target", "<r>\n<? x?></r>",
         "line 2: a processing instruction has no target"},
        {"a processing instruction named XML", "<r><?XmL x?></r>", "line 1: an XML declaration that is"},
        {"a name starting with a digit", "<1r/>", "line 1: element name expected"},
        {"a name with a character no name may hold", "<a\xC3\x97/>", "line 1: <a> start tag is malformed"},
        {"a name starting with a combining mark", "<\xCC\x80/>", "line 1: element name expected"},
        {"a document type declaration", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
         "line 1: document type declarations are not accepted"},
        {"an undeclared prefix", "<r>\n<p:c/></r>", "line 2: <p:c>: the prefix p is not declared"},
        {"an undeclared attribute prefix", "<r p:a=\"1\"/>", "line 1: <r> attribute p:a: the prefix"},
        {"a prefix declared empty", "<p:r xmlns:p=\"\"/>", "line 1: <r> declares the prefix p empty"},
        {"two colons in a name", "<a:b:c xmlns:a=\"u\"/>", "line 1: <a:b:c> is not a qualified name"},
        {"the same attribute under two prefixes", "<r xmlns:a=\"u\" xmlns:b=\"u\" a:x=\"1\" b:x=\"2\"/>",
         "line 1: <r> repeats attribute b:x"},
        {"the xmlns prefix declared", "<r xmlns:xmlns=\"u\"/>", "line 1: <r> declares the prefix xmlns"},
        {"the xml prefix bound elsewhere", "<r xmlns:xml=\"u\"/>", "line 1: <r> binds a reserved"},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE<\0\n\0\x00\xDC", 8),
         "line 2: the UTF-16 text is malformed"},
        {"UTF-16 of an odd length", std::string("\xFF\xFE<\0r", 5), "line 1: the UTF-16 text is malformed"},
    };
    for (const auto& c : cases) {
        CXmlElement root;
        std::string error;
        // EXPECT lets the loop go on, so one document wrongly accepted does not hide the rest of
        // the table.
        EXPECT_FALSE(ParseXml(c.document, root, error)) << c.name;
        // The error is cut to the length of the expected text before they are compared. substr
        // from 0 also works on an error that is shorter or empty, which then simply differs.
        EXPECT_EQ(c.error, error.substr(0, std::string(c.error).size())) << c.name << ": " << error;
    }
}

// Asks for the kind of a document without parsing it: a byte order mark and white space are passed
// over, and the first character left decides. The bytes FF FE 00 3C show why whole characters must
// be read: the byte of "<" is there, but as the high half of another character.
TEST(Xml, ADocumentIsToldAsXmlByItsFirstCharacterInAnyEncoding) {
    const struct {
        std::string document;
        // False also for empty input and for a byte order mark with nothing after it.
        bool xml;
    } cases[] = {
        {"<SiPolicy/>", true},
        {"\xEF\xBB\xBF \r\n\t<SiPolicy/>", true},
        {Utf16(" \r\n<SiPolicy/>", false), true},
        {Utf16("<SiPolicy/>", true), true},
        {Utf16("id\tcategory\n", false), false},
        {std::string("\xFF\xFE\x00<", 4), false}, // U+3C00 is no '<'
        {"id\tcategory\n", false},
        {"[{\"Id\": 1}]", false},
        {"", false},
        {"\xFF\xFE", false},
    };
    // The document itself is the failure message here, as the table has no names.
    for (const auto& c : cases)
        EXPECT_EQ(c.xml, LooksLikeXml(c.document)) << c.document;
}

} // namespace
