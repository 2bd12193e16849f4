/*
 * Tests the XML reader from buffers and from files, with code-page tables loaded once for the
 * whole test program. Most tests feed text to the parser, flatten the linked tree (children and
 * next pointers) to one string with Shape, and compare it with an expected string. The comparison
 * test instead writes generated documents to disk, runs a Python parser over them, and compares
 * its line records with those Dump makes of the same element. Any tree a test obtains must go back
 * through xmlFreeDoc, which Doc does on scope exit and the other tests do by hand.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CVCMMap.h"
#include "CVGlobalMan.h"
#include "CVMem.h"
#include "CVString.h"
#include "NarrowText.h"
#include "XmlReader.h"
#include "TestTempDir.h"

namespace {

// The global manager with the generated code-page tables, as the engine's start-up sets it up
// (the GBK file test needs them).
class CodePages : public ::testing::Environment {
public:
    void SetUp() override
    {
        man_ = VNew<CVGlobalMan>();
        ASSERT_NE(man_, nullptr);
        ASSERT_EQ(man_->InitCVGlobalMan(nullptr, 16777216), 1);
        // A map the manager already has is used as it is. In that case ownMap_ stays null, and
        // TearDown leaves the map to the manager.
        if (man_->m_pCMMap == nullptr) {
            // A global manager that does not make its map yet: give it one for this test.
            ownMap_ = VNew<CVCMMap>();
            man_->m_pCMMap = ownMap_;
        }
        const char* bin = getenv("ME_BINARY_DIR");
        ASSERT_NE(bin, nullptr) << "ME_BINARY_DIR is set by ctest";
        std::string dir = std::string(bin) + "/codepage/";
        // InitVCMMap takes the folder as zero-terminated 16-bit units, so each byte is widened by
        // itself and the zero added by hand. This gives the right path for ASCII names.
        std::vector<unsigned short> folder(dir.begin(), dir.end());
        folder.push_back(0);
        ASSERT_EQ(man_->m_pCMMap->InitVCMMap(folder.data()), 1) << dir;
    }
    void TearDown() override
    {
        // The test's own map is unhooked before it is deleted, so that the manager's shutdown
        // below does not meet a pointer to freed memory.
        if (ownMap_ != nullptr && man_->m_pCMMap == ownMap_) {
            man_->m_pCMMap = nullptr;
            VDelete(ownMap_);
        }
        man_->UnInitCVGlobalMan();
        VDelete(man_);
    }

private:
    CVGlobalMan* man_ = nullptr;
    // Non-null only when SetUp had to make the map, which makes it the mark of who deletes it.
    CVCMMap* ownMap_ = nullptr;
};

::testing::Environment* const kCodePages = ::testing::AddGlobalTestEnvironment(new CodePages);


// Widens byte by byte, so it is right for ASCII input only. Other characters have to come in as
// u"" literals.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Copies by GetLength and not up to a zero unit. A string whose buffer pointer is null gives an
// empty result.
std::u16string Units(const CVString& s)
{
    std::u16string out;
    const unsigned short* p = s;
    for (int i = 0; p && i < s.GetLength(); ++i)
        out += (char16_t)p[i];
    return out;
}

// The CVString dies when this returns, while callers go on reading the tree, so the nodes must not
// depend on its buffer.
tag_XML_NodeInfo* Parse(const std::u16string& text)
{
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    CVString s(units.data());
    return xmlParseBuff(s);
}

// Keeps each record of the comparison on one line. The backslash is escaped too, so a real line
// break (\n) and a backslash followed by the letter n (\\n) stay different.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The whole tree, every node: "<type>:<name>" with children in brackets.
std::string Shape(const tag_XML_NodeInfo* node)
{
    // Walks siblings in a loop and children by recursion; a null node gives an empty string. For
    // <e a=b/> the element is 0:e, its attribute 2:a is the first child, and the value is a text
    // node below that, which makes 0:e[2:a[1:b]].
    std::string out;
    for (; node; node = node->next) {
        if (!out.empty())
            out += ",";
        out += std::to_string((int)node->type) + ":" + Utf8(Units(node->name));
        if (node->children)
            out += "[" + Shape(node->children) + "]";
    }
    return out;
}

// The dump format of xml_peer.py for one element.
void Dump(const tag_XML_NodeInfo* e, int depth, std::vector<std::string>& out)
{
    // An attribute's value is the name of its first child, and an attribute without a child is
    // written with nothing after the equals sign. Node types other than attribute, text and
    // element are left out, so comments do not take part in the comparison.
    out.push_back("E " + std::to_string(depth) + " " + Utf8(Units(e->name)));
    for (const tag_XML_NodeInfo* c = e->children; c; c = c->next) {
        const std::string d = std::to_string(depth + 1);
        if (c->type == XML_NODE_ATTRIBUTE)
            out.push_back("A " + d + " " + Utf8(Units(c->name)) + "=" +
                          (c->children ? Escape(Utf8(Units(c->children->name))) : std::string()));
        else if (c->type == XML_NODE_TEXT)
            out.push_back("T " + d + " " + Escape(Utf8(Units(c->name))));
        else if (c->type == XML_NODE_ELEMENT)
            Dump(c, depth + 1, out);
    }
}

// Owns the tree, so it is freed even when an ASSERT leaves the test early. Do not copy a Doc: both
// copies would free the same tree.
struct Doc {
    tag_XML_NodeInfo* root;
    explicit Doc(const std::string& ascii) : root(Parse(U16(ascii))) {}
    explicit Doc(const std::u16string& text) : root(Parse(text)) {}
    ~Doc() { xmlFreeDoc(root); }
};

TEST(XmlReader, Cases)
{
    // Malformed input is expected to keep the nodes built before the parse stopped, not to give
    // null. For example an unclosed comment inside <a> still leaves 0:a.
    struct Case { const char* text; const char* shape; };
    const Case cases[] = {
        // The closing tag matches without regard to case; attributes come first among the children.
        {"<a x=\"1\">hi</A>", "0:a[2:x[1:1],1:hi]"},
        // A closing tag that is not the innermost open element's ends the parse there.
        {"<a><b></a><c/>", "0:a[0:b]"},
        {"<?xml version=\"1.0\"?><r/>", "0:?xml[2:version[1:1.0]],0:r"},
        {"<!DOCTYPE wml><wml/>", "3:DOCTYPE wml,0:wml"},
        {"<e a=b/>", "0:e[2:a[1:b]]"},
        {"<e a='single' b = \"spaced\" >x</e>", "0:e[2:a[1:single],2:b[1:spaced],1:x]"},
        {"<e \"x\"/><f/>", "0:e"},  // a quoted value where a name belongs
        {"<a>  \n\thi there  </a>", "0:a[1:hi there  ]"},
        {"<a>&amp;&#65;</a>", "0:a[1:&amp;&#65;]"},  // references stay as they are
        {"<a><b>text", "0:a[0:b[1:text]]"},          // left open at the end
        {"<a/>tail<b/>", "0:a,1:tail,0:b"},
        {"<a><!-- note --><b/></a>", "0:a[3: note ,0:b]"},
        {"<a><!-- never closed <b/></a>", "0:a"},
        {"<a x=\"never closed/>", "0:a[2:x]"},
        {"<a x></a>", "0:a[2:x]"},  // an attribute without "=" ends the parse
        {"<a?>", "0:a"},            // "?>" closes only an element named with "?"
        {"</a>", ""},
        {"", ""},
        {"   ", ""},
        {"<", ""},
        {"text only", "1:text only"},
        {"<a><b/><c></c>x<d/></a>", "0:a[0:b,0:c,1:x,0:d]"},
        {"<a:b c.d='1' e-f_g='2'/>", "0:a:b[2:c.d[1:1],2:e-f_g[1:2]]"},
    };
    for (const Case& c : cases) {
        Doc d{std::string(c.text)};
        EXPECT_EQ(Shape(d.root), c.shape) << c.text;
    }
}

TEST(XmlReader, GatewayPage)
{
    Doc d{std::string(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
        "<wml>\n  <card id=\"main\" onenterforward=\"http://127.0.0.1/next?a=1&amp;b=2\">\n"
        "    <onevent type=\"onenterforward\"><go href=\"http://127.0.0.1/go\"/></onevent>\n"
        "  </card>\n</wml>\n")};
    ASSERT_NE(d.root, nullptr);
    // Declaration, document type, then the wml element; blank nodes are skipped to reach it.
    tag_XML_NodeInfo* n = d.root->next;
    // The document type is a node of its own, so this loop gets past it only because
    // xmlIsBlankNode counts it as blank, just as it does the attribute checked at the end of this
    // test.
    while (n && xmlIsBlankNode(n))
        n = n->next;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Units(n->name), u"wml");
    // The line break and spaces before <card> leave no node, so card is the first child.
    tag_XML_NodeInfo* card = n->children;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Units(card->name), u"card");
    const unsigned short kId[] = {'i', 'd', 0}, kFwd[] = {'o', 'n', 'e', 'n', 't', 'e', 'r', 'f', 'o', 'r', 'w', 'a', 'r', 'd', 0},
                         kHref[] = {'h', 'r', 'e', 'f', 0}, kNone[] = {'I', 'D', 0};
    // xmlGetProp is given the head of the child list, not the element itself.
    CVString* id = xmlGetProp(nullptr, card->children, kId);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(Units(*id), u"main");
    CVString* fwd = xmlGetProp(nullptr, card->children, kFwd);
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(Units(*fwd), u"http://127.0.0.1/next?a=1&amp;b=2");
    EXPECT_EQ(xmlGetProp(nullptr, card->children, kNone), nullptr);  // case-sensitive
    // Attributes precede child elements: id, onenterforward, then onevent, hence two steps. Below,
    // onevent has a single attribute, so go is one step along.
    tag_XML_NodeInfo* onevent = card->children->next->next;
    ASSERT_NE(onevent, nullptr);
    EXPECT_EQ(Units(onevent->name), u"onevent");
    tag_XML_NodeInfo* go = onevent->children->next;
    ASSERT_NE(go, nullptr);
    CVString* href = xmlGetProp(nullptr, go->children, kHref);
    ASSERT_NE(href, nullptr);
    EXPECT_EQ(Units(*href), u"http://127.0.0.1/go");

    EXPECT_EQ(xmlNodeListGetString(nullptr, card, 0), nullptr);  // not a text node
    // The result is the address of the text node's own name, not a copy, so it lasts only as long
    // as the tree.
    EXPECT_EQ(xmlNodeListGetString(nullptr, card->children->children, 0), &card->children->children->name);
    EXPECT_NE(xmlIsBlankNode(card->children), 0);
    EXPECT_EQ(xmlIsBlankNode(card), 0);
}

// Follows first children only, which is enough for the single chains below. A text node counts as
// a level.
int Depth(const tag_XML_NodeInfo* n)
{
    int depth = 0;
    while (n) {
        ++depth;
        n = n->children;
    }
    return depth;
}

TEST(XmlReader, NestingIsBounded)
{
    std::string ok, deep;
    for (int i = 0; i < XML_MAX_DEPTH; ++i)
        ok += "<d>";
    ok += "x";
    // Has to stay well above XML_MAX_DEPTH. The tags past the limit add no level, and the elements
    // up to it are kept.
    for (int i = 0; i < 20000; ++i)
        deep += "<d>";
    Doc a{ok};
    EXPECT_EQ(Depth(a.root), XML_MAX_DEPTH + 1);  // the text sits inside the deepest element
    Doc b{deep};
    EXPECT_EQ(Depth(b.root), XML_MAX_DEPTH);
    // A long flat list is no problem for building or freeing.
    std::string wide = "<r>";
    for (int i = 0; i < 6000; ++i)
        wide += "<i/>";
    Doc c{wide};
    int n = 0;
    for (tag_XML_NodeInfo* i = c.root->children; i; i = i->next)
        ++n;
    EXPECT_EQ(n, 6000);
}

TEST(XmlReader, CreateNodeAppends)
{
    const unsigned short kA[] = {'a', 0}, kB[] = {'b', 0}, kC[] = {'c', 0};
    // Without a parent the new node stands alone as a root. The two later nodes hang below it in
    // call order, and freeing the root is all the clean-up they get.
    tag_XML_NodeInfo* root = xmlCreateXMLNode(nullptr, XML_NODE_ELEMENT, kA);
    ASSERT_NE(root, nullptr);
    xmlCreateXMLNode(root, XML_NODE_TEXT, kB);
    xmlCreateXMLNode(root, XML_NODE_ELEMENT, kC);
    EXPECT_EQ(Shape(root), "0:a[1:b,0:c]");
    xmlFreeDoc(root);
    xmlFreeDoc(nullptr);
}

// ---- Structure compared with a third-party parser ----

std::string Name(std::mt19937& rng)
{
    static const char first[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char rest[] = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
    // The minus one keeps the literal's closing zero out of the draw. With up to seven further
    // characters a name is 1 to 8 long.
    std::string s(1, first[rng() % (sizeof(first) - 1)]);
    for (int n = (int)(rng() % 8); n > 0; --n)
        s += rest[rng() % (sizeof(rest) - 1)];
    return s;
}

// Leaves out <, & and both quotes, so a piece needs no escaping and cannot end its attribute
// early. Attribute pieces also have no line break or tab, because a standard XML parser turns
// those into spaces in attribute values. The CJK range ends at 0x9FA4, below the surrogates, so
// one unit is one character.
std::u16string TextPiece(std::mt19937& rng, bool attribute)
{
    std::u16string s;
    for (int n = 1 + (int)(rng() % 20); n > 0; --n) {
        unsigned r = rng() % 10;
        if (r < 6)
            s += (char16_t)(attribute ? "abc xyz=/>?!;:-"[rng() % 15] : "abc xyz=/>?!;:-\n\t"[rng() % 17]);
        else if (r < 8)
            s += (char16_t)(0x4E00 + rng() % 0x51A5);  // CJK
        else
            s += (char16_t)(0xA0 + rng() % 0x100);
    }
    return s;
}

void Element(std::mt19937& rng, int depth, std::u16string& out)
{
    std::string name = Name(rng);
    out += u"<" + U16(name);
    std::map<std::string, bool> used;
    for (int n = (int)(rng() % 4); n > 0; --n) {
        std::string a = Name(rng);
        // A repeated attribute name is not well-formed XML and the other parser would refuse the
        // document. Looking up a new name inserts it as false, so only repeats are skipped.
        if (used[a])
            continue;
        used[a] = true;
        char16_t q = rng() % 2 ? u'"' : u'\'';
        out += (rng() % 2 ? u" " : u"\n  ") + U16(a) + u"=" + q + TextPiece(rng, true) + q;
    }
    // Ends the recursion: an element at depth 6 is always self-closing, so a document has at most
    // seven levels. Above that, about one in five is empty.
    if (depth > 5 || rng() % 5 == 0) {
        out += u"/>";
        return;
    }
    out += u">";
    for (int n = (int)(rng() % 5); n > 0; --n) {
        if (rng() % 2)
            out += TextPiece(rng, false);
        else
            Element(rng, depth + 1, out);
        // Puts layout whitespace after some pieces, so that text with trailing blanks and blank
        // runs between tags are both compared.
        if (rng() % 3 == 0)
            out += u"\n  ";
    }
    out += u"</" + U16(name) + u">";
}

TEST(XmlReader, StructureMatchesAThirdPartyParser)
{
    std::string dirPath = TestTempDir::Template("xmltest");
    // mkdtemp writes the final name into this buffer, so dir points into dirPath and the string
    // must not be changed while dir is in use.
    char* dir = &dirPath[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::u16string> docs;
    docs.push_back(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE wml>\n<wml><card id=\"c1\" title=\"\u5730\u56fe\">"
                   u"<p>first line\n second  </p><p align='center'>x > y</p></card></wml>");
    docs.push_back(u"<html><head><title>Gateway</title></head><body><a href=\"http://127.0.0.1/\">go</a> on</body></html>");
    // A fixed seed, so that a failing document turns up again on the next run.
    std::mt19937 rng(1113);
    for (int i = 0; i < 60; ++i) {
        std::u16string d = rng() % 2 ? u"<?xml version=\"1.0\"?>\n" : u"";
        Element(rng, 0, d);
        docs.push_back(d);
    }
    std::string args;
    for (size_t i = 0; i < docs.size(); ++i) {
        std::string path = std::string(dir) + "/doc" + std::to_string(i) + ".xml";
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string bytes = Utf8(docs[i]);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        args += " " + path;
    }
    const char* src = getenv("ME_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::string cmd = "python3 " + std::string(src) + "/tests/vi/xml_peer.py" + args;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, std::vector<std::string>> peer;
    std::string current;
    // fgets would split a longer line into two records. The texts here are far shorter: at most
    // four pieces of 20 characters, plus line breaks.
    char line[65536];
    while (fgets(line, sizeof(line), p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        // What follows the five characters of "FILE " is the path as passed on the command line,
        // and the same string is the lookup key further down.
        if (l.compare(0, 5, "FILE ") == 0)
            current = l.substr(5);
        else if (l != "END")
            peer[current].push_back(l);
    }
    ASSERT_EQ(0, pclose(p));
    // Each document has at least a record for its root element, so a smaller count means the peer
    // skipped a file.
    ASSERT_EQ(peer.size(), docs.size());

    for (size_t i = 0; i < docs.size(); ++i) {
        std::string path = std::string(dir) + "/doc" + std::to_string(i) + ".xml";
        Doc d{docs[i]};
        const tag_XML_NodeInfo* root = d.root;
        // The declaration is also of element type, with the name ?xml, so the type alone would not
        // find the real root.
        while (root && (root->type != XML_NODE_ELEMENT || root->name[0] == '?'))
            root = root->next;
        ASSERT_NE(root, nullptr) << path;
        std::vector<std::string> mine;
        Dump(root, 0, mine);
        EXPECT_EQ(mine, peer[path]) << Utf8(docs[i]);
        // The file variant reads the same text, marked as UTF-8, to the same tree.
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The mark is needed because none of these documents names an encoding except the first,
        // and unmarked files are read as GBK.
        std::string bytes = "\xEF\xBB\xBF" + Utf8(docs[i]);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        tag_XML_NodeInfo* fromFile = xmlParseFile(path.c_str());
        EXPECT_EQ(Shape(fromFile), Shape(d.root)) << path;
        xmlFreeDoc(fromFile);
        unlink(path.c_str());
    }
    // rmdir removes only an empty directory, so each file is unlinked in the loop first.
    rmdir(dir);
}

// ---- Files: the encoding is taken from the byte-order mark, the declaration, or is GBK ----

TEST(XmlReader, FileEncodings)
{
    std::string dirPath = TestTempDir::Template("xmlfile");
    char* dir = &dirPath[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    // Returns the full path, so that a file can be written right inside a table entry or a call.
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = fopen((base + "/" + name).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return base + "/" + name;
    };
    const std::u16string body = u"<r t=\"\u4e2d\u6587\">\u5730\u56fe</r>";
    const std::string expect = "0:r[2:t[1:\xe4\xb8\xad\xe6\x96\x87],1:\xe5\x9c\xb0\xe5\x9b\xbe]";

    std::string le = "\xFF\xFE";
    for (char16_t c : body) {
        // Low byte first, to match the FF FE mark: U+4E2D is written as 2D 4E.
        le += (char)(c & 0xFF);
        le += (char)(c >> 8);
    }
    // GBK bytes of the same characters: D6D0 CEC4 (the attribute), B5D8 CDBC (the text).
    const std::string gbk = "<r t=\"\xD6\xD0\xCE\xC4\">\xB5\xD8\xCD\xBC</r>";
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Utf8(body);

    struct Case { std::string path; std::string shape; };
    // In the declared text "encoding" starts at byte 20, so 179 spaces in front put it at 199 and
    // 180 put it at 200. The spaces leave no node, so the expected shape does not change.
    const Case cases[] = {
        {write("le.xml", le), expect},
        {write("bom8.xml", "\xEF\xBB\xBF" + Utf8(body)), expect},
        {write("decl8.xml", declared), "0:?xml[2:version[1:1.0],2:encoding[1:UTF-8]]," + expect},
        {write("gbk.xml", gbk), expect},
        // A declaration whose word "encoding" starts at byte 199 counts ...
        {write("decl199.xml", std::string(179, ' ') + declared), "0:?xml[2:version[1:1.0],2:encoding[1:UTF-8]]," + expect},
    };
    for (const Case& c : cases) {
        tag_XML_NodeInfo* root = xmlParseFile(c.path.c_str());
        EXPECT_EQ(Shape(root), c.shape) << c.path;
        xmlFreeDoc(root);
    }
    // ... one at byte 200 does not: the UTF-8 bytes are read as GBK and give other text.
    tag_XML_NodeInfo* late = xmlParseFile(write("late.xml", std::string(180, ' ') + declared).c_str());
    ASSERT_NE(late, nullptr);
    ASSERT_NE(late->next, nullptr);
    // The tags survive the wrong decoding because ASCII reads the same in GBK. Each run of six
    // UTF-8 bytes pairs up into three characters, so no quote or < is swallowed.
    EXPECT_EQ(Utf8(Units(late->next->name)), "r");
    EXPECT_NE(Shape(late->next), expect);
    xmlFreeDoc(late);
    EXPECT_EQ(xmlParseFile((base + "/missing.xml").c_str()), nullptr);
    EXPECT_EQ(xmlParseFile(write("empty.xml", "").c_str()), nullptr);
    EXPECT_EQ(xmlParseFile(nullptr), nullptr);
    // One byte over the limit. The replacement keeps the length and puts a valid element in front,
    // so only the size can be the reason for null.
    std::string big(XML_MAX_FILE_BYTES + 1, ' ');
    big.replace(0, 4, "<a/>");
    EXPECT_EQ(xmlParseFile(write("big.xml", big).c_str()), nullptr);
    EXPECT_EQ(0, system(("rm -rf " + base).c_str()));
}

}  // namespace
