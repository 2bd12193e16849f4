/*
 * Turns UTF-16 text into a tree of linked nodes, and offers lookup, node creation and freeing for
 * such trees. xmlParseFile decodes a file's bytes to UTF-16 and, like xmlParseBuff, passes the
 * units to ParseUnits, which runs ParseStep until it returns 0. The steps pull tokens through
 * ReadToken and share one context: inTag decides how characters are split, the token buffer holds
 * the current token's text, and the stack of open elements decides where AttachNode hangs a new
 * node. Nodes copy their text, so the input may go after the parse; the tree is the caller's, to
 * be given to xmlFreeDoc.
 */
#include "XmlReader.h"

#include <string.h>

#include "CVCMMap.h"
#include "CVFile.h"
#include "CVMem.h"

namespace {

enum XmlToken {
    TOKEN_END = 0,      // end of the text, or a token that cannot be used
    TOKEN_TEXT = 1,     // text, or an attribute value
    TOKEN_TAG_OPEN = 2, // "<"
    TOKEN_TAG_CLOSE = 3,// ">"
    TOKEN_EQUALS = 4,
    TOKEN_NAME = 5,
    TOKEN_EMPTY_END = 6,// "/>"
    TOKEN_PI_END = 7,   // "?>"
    TOKEN_DECL = 8      // <!...> or a comment
};

}  // namespace

// State of one parse, which starts as all zeros. token is one buffer reused for every token and
// kept zero-terminated. stack and stackTails run in parallel with entries 0 to depth - 1 in use;
// they only point at nodes, which the tree owns.
struct tag_XML_ParseContext {
    const unsigned short* text;
    int length;
    int pos;
    int lines;
    // 1 from "<" until ">", "/>" or "?>". Outside a tag "=", "/", "?" and quotes are plain text.
    int inTag;
    unsigned char lastToken;
    unsigned short* token;
    int tokenCapacity;
    int tokenLength;
    tag_XML_NodeInfo** stack;
    tag_XML_NodeInfo** stackTails;  // last child of each open element, for appending in O(1)
    int stackCapacity;
    int depth;
    tag_XML_NodeInfo* root;
    tag_XML_NodeInfo* lastTop;  // last top-level node
    int failed;                 // memory ran out
};

namespace {

// A zero unit ends the text just as length does. pos does not move past either, so further reads
// keep returning 0.
unsigned short ReadChar(tag_XML_ParseContext* ctx)
{
    if (ctx->pos >= ctx->length || ctx->text[ctx->pos] == 0)
        return 0;
    unsigned short c = ctx->text[ctx->pos++];
    if (c == 10)
        ++ctx->lines;
    return c;
}

// Takes back the unit ReadChar just gave, its line count included. For 0 nothing was consumed, so
// stepping back would deliver the previous unit twice.
void UnreadChar(tag_XML_ParseContext* ctx, unsigned short c)
{
    if (c == 0 || ctx->pos == 0)
        return;
    --ctx->pos;
    if (c == 10)
        --ctx->lines;
}

// ahead = 0 is the next unread unit. The loop checks the units in between, so that a look past a
// zero unit does not see what lies behind it.
unsigned short PeekChar(const tag_XML_ParseContext* ctx, int ahead)
{
    int p = ctx->pos + ahead;
    for (int i = ctx->pos; i < p && i < ctx->length; ++i) {
        if (ctx->text[i] == 0)
            return 0;  // nothing beyond the end
    }
    return p < ctx->length ? ctx->text[p] : 0;
}

int AddToToken(tag_XML_ParseContext* ctx, unsigned short c)
{
    // Two free units are needed, one for c and one for the terminator: a capacity of 10 holds 9
    // units, and the tenth makes it grow to 20.
    if (ctx->tokenCapacity - ctx->tokenLength < 2) {
        int capacity = ctx->tokenCapacity == 0 ? 10 : ctx->tokenCapacity * 2;
        void* grown = CVMem::Reallocate(ctx->token, (size_t)capacity * sizeof(unsigned short));
        if (grown == nullptr) {
            ctx->failed = 1;
            return 0;
        }
        ctx->token = static_cast<unsigned short*>(grown);
        ctx->tokenCapacity = capacity;
    }
    ctx->token[ctx->tokenLength++] = c;
    ctx->token[ctx->tokenLength] = 0;
    return 1;
}

void ClearToken(tag_XML_ParseContext* ctx)
{
    ctx->tokenLength = 0;
    if (ctx->token != nullptr)
        ctx->token[0] = 0;
}

bool IsSpace(unsigned short c) { return (c >= 9 && c <= 13) || c == 32; }

bool IsNameChar(unsigned short c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

// first is taken without a check against IsNameChar. That is how "/b" of a closing tag and "?xml"
// become single names, whose first unit ParseStep looks at later. The unit that ends the name is
// put back for the next token.
XmlToken ReadName(tag_XML_ParseContext* ctx, unsigned short first)
{
    if (!AddToToken(ctx, first))
        return TOKEN_END;
    for (;;) {
        unsigned short c = ReadChar(ctx);
        if (!IsNameChar(c)) {
            UnreadChar(ctx, c);
            return TOKEN_NAME;
        }
        if (!AddToToken(ctx, c))
            return TOKEN_END;
    }
}

// Collects up to the closing "-->" and consumes it; TOKEN_END when the text ends first.
XmlToken ReadComment(tag_XML_ParseContext* ctx)
{
    for (;;) {
        unsigned short c = ReadChar(ctx);
        if (c == 0)
            return TOKEN_END;
        if (c == '-' && PeekChar(ctx, 0) == '-' && PeekChar(ctx, 1) == '>') {
            ReadChar(ctx);
            ReadChar(ctx);
            return TOKEN_DECL;
        }
        if (!AddToToken(ctx, c))
            return TOKEN_END;
    }
}

XmlToken ReadTokenInner(tag_XML_ParseContext* ctx)
{
    ClearToken(ctx);
    unsigned short c;
    // White space before any token is dropped, so text between tags loses its leading blanks, and
    // a stretch of nothing but white space makes no node.
    do {
        c = ReadChar(ctx);
    } while (IsSpace(c));

    if (c == 0)
        return TOKEN_END;
    if (c == '<') {
        // Comments must be tested before other "<!" forms: a comment may contain ">", which would
        // end a declaration early.
        if (PeekChar(ctx, 0) == '!' && PeekChar(ctx, 1) == '-' && PeekChar(ctx, 2) == '-') {
            ReadChar(ctx);
            ReadChar(ctx);
            ReadChar(ctx);
            return ReadComment(ctx);
        }
        if (PeekChar(ctx, 0) == '!') {
            ReadChar(ctx);
            for (;;) {
                unsigned short d = ReadChar(ctx);
                // The end of the text closes a declaration as ">" does, so an unfinished one is
                // still delivered, unlike an unfinished comment.
                if (d == 0 || d == '>')
                    return TOKEN_DECL;
                if (!AddToToken(ctx, d))
                    return TOKEN_END;
            }
        }
        if (!ctx->inTag) {
            ctx->inTag = 1;
            return TOKEN_TAG_OPEN;
        }
        return ReadName(ctx, c);
    }
    if (ctx->inTag) {
        switch (c) {
        case '>':
            ctx->inTag = 0;
            return TOKEN_TAG_CLOSE;
        case '=':
            return TOKEN_EQUALS;
        case '/':
        case '?':
            // Without a ">" behind it, the sign begins a name: after "<", "/b" is a closing tag's
            // name and "?xml" that of a processing instruction.
            if (PeekChar(ctx, 0) == '>') {
                ReadChar(ctx);
                ctx->inTag = 0;
                return c == '/' ? TOKEN_EMPTY_END : TOKEN_PI_END;
            }
            return ReadName(ctx, c);
        case '"':
        case '\'':
            // Only the quote that opened the value ends it, so "it's" in double quotes stays
            // whole. An empty value gives TOKEN_TEXT with a token length of 0.
            for (;;) {
                unsigned short d = ReadChar(ctx);
                if (d == 0)
                    return TOKEN_END;
                if (d == c)
                    return TOKEN_TEXT;
                if (!AddToToken(ctx, d))
                    return TOKEN_END;
            }
        default:
            return ReadName(ctx, c);
        }
    }
    // Text outside a tag runs to the next "<" and keeps its inner and trailing white space.
    if (!AddToToken(ctx, c))
        return TOKEN_END;
    for (;;) {
        unsigned short d = ReadChar(ctx);
        if (d == 0 || d == '<') {
            UnreadChar(ctx, d);
            return TOKEN_TEXT;
        }
        if (!AddToToken(ctx, d))
            return TOKEN_END;
    }
}

XmlToken ReadToken(tag_XML_ParseContext* ctx)
{
    XmlToken t = ReadTokenInner(ctx);
    ctx->lastToken = (unsigned char)t;
    return t;
}

tag_XML_NodeInfo* NewNode(tag_XML_NodeType type, const unsigned short* text, int length)
{
    tag_XML_NodeInfo* node = VNew<tag_XML_NodeInfo>();
    if (node == nullptr)
        return nullptr;
    node->type = type;
    node->next = nullptr;
    node->children = nullptr;
    if (length > 0) {
        // An empty text skips this and leaves name as constructed, so a null text is fine when
        // length is 0.
        unsigned short* units = node->name.GetBufferSetLength(length);
        if (units == nullptr) {
            VDelete(node);
            return nullptr;
        }
        memcpy(units, text, (size_t)length * sizeof(unsigned short));
    }
    return node;
}

tag_XML_NodeInfo* MakeNode(tag_XML_ParseContext* ctx, tag_XML_NodeType type)
{
    tag_XML_NodeInfo* node = NewNode(type, ctx->token, ctx->tokenLength);
    if (node == nullptr)
        ctx->failed = 1;
    return node;
}

// Hangs node at the end of the innermost open element's children, or of the top-level chain when
// none is open. From here on the tree owns it.
void AttachNode(tag_XML_ParseContext* ctx, tag_XML_NodeInfo* node)
{
    if (ctx->root == nullptr) {
        ctx->root = node;
        ctx->lastTop = node;
    } else if (ctx->depth == 0) {
        ctx->lastTop->next = node;
        ctx->lastTop = node;
    } else {
        tag_XML_NodeInfo* parent = ctx->stack[ctx->depth - 1];
        tag_XML_NodeInfo*& tail = ctx->stackTails[ctx->depth - 1];
        if (tail == nullptr)
            parent->children = node;
        else
            tail->next = node;
        tail = node;
    }
}

int PushNode(tag_XML_ParseContext* ctx, tag_XML_NodeInfo* node)
{
    if (ctx->depth == ctx->stackCapacity) {
        int capacity = ctx->stackCapacity + 10;
        void* s = CVMem::Reallocate(ctx->stack, (size_t)capacity * sizeof(tag_XML_NodeInfo*));
        if (s == nullptr)
            return 0;
        // Stored at once, because the old block is gone even if the second reallocation fails.
        // stackCapacity rises only when both arrays have grown.
        ctx->stack = static_cast<tag_XML_NodeInfo**>(s);
        void* t = CVMem::Reallocate(ctx->stackTails, (size_t)capacity * sizeof(tag_XML_NodeInfo*));
        if (t == nullptr)
            return 0;
        ctx->stackTails = static_cast<tag_XML_NodeInfo**>(t);
        ctx->stackCapacity = capacity;
    }
    ctx->stack[ctx->depth] = node;
    // The slot may still hold the tail of an earlier element at this depth; kept, it would link
    // the new element's children into that one.
    ctx->stackTails[ctx->depth] = nullptr;
    ++ctx->depth;
    return 1;
}

tag_XML_NodeInfo* Innermost(tag_XML_ParseContext* ctx) { return ctx->depth > 0 ? ctx->stack[ctx->depth - 1] : nullptr; }

// One step of the parse; 0 ends it.
int ParseStep(tag_XML_ParseContext* ctx)
{
    switch (ReadToken(ctx)) {
    case TOKEN_TAG_OPEN: {
        if (ReadToken(ctx) != TOKEN_NAME)
            return 0;
        // For "</b>" the token is "/b", and token + 1 is compared with the innermost open element,
        // ignoring case. Closing only pops the stack, as the node is already in the tree.
        if (ctx->token[0] == '/') {
            tag_XML_NodeInfo* open = Innermost(ctx);
            if (open == nullptr || open->name.CompareNoCase(ctx->token + 1) != 0)
                return 0;
            if (ReadToken(ctx) != TOKEN_TAG_CLOSE)
                return 0;
            --ctx->depth;
            return 1;
        }
        if (ctx->depth >= XML_MAX_DEPTH)
            return 0;
        tag_XML_NodeInfo* node = MakeNode(ctx, XML_NODE_ELEMENT);
        if (node == nullptr)
            return 0;
        // Attached before it is pushed: if the push fails, the node is already reachable from the
        // root and gets freed with it. Once pushed, the attributes and content that follow become
        // its children.
        AttachNode(ctx, node);
        if (!PushNode(ctx, node)) {
            ctx->failed = 1;
            return 0;
        }
        return 1;
    }
    case TOKEN_NAME: {
        tag_XML_NodeInfo* attr = MakeNode(ctx, XML_NODE_ATTRIBUTE);
        if (attr == nullptr)
            return 0;
        // Attached before "=" and the value are read, so an attribute whose value is missing stays
        // in the tree with no children.
        AttachNode(ctx, attr);
        if (ReadToken(ctx) != TOKEN_EQUALS)
            return 0;
        XmlToken value = ReadToken(ctx);
        // TOKEN_NAME lets an unquoted value through, as in width=10.
        if (value != TOKEN_TEXT && value != TOKEN_NAME)
            return 0;
        attr->children = MakeNode(ctx, XML_NODE_TEXT);
        return attr->children != nullptr;
    }
    case TOKEN_TAG_CLOSE:
        return ctx->depth > 0;
    case TOKEN_EMPTY_END:
        if (ctx->depth == 0)
            return 0;
        --ctx->depth;
        return 1;
    case TOKEN_PI_END: {
        tag_XML_NodeInfo* open = Innermost(ctx);
        // "?>" closes only an element whose name begins with "?", such as "?xml". The length is
        // tested first so that name[0] exists.
        if (open == nullptr || open->name.GetLength() == 0 || open->name[0] != '?')
            return 0;
        --ctx->depth;
        return 1;
    }
    case TOKEN_DECL: {
        tag_XML_NodeInfo* node = MakeNode(ctx, XML_NODE_COMMENT);
        if (node == nullptr)
            return 0;
        AttachNode(ctx, node);
        return 1;
    }
    case TOKEN_TEXT: {
        if (ctx->inTag)
            return 0;  // a value where a name belongs
        tag_XML_NodeInfo* node = MakeNode(ctx, XML_NODE_TEXT);
        if (node == nullptr)
            return 0;
        AttachNode(ctx, node);
        return 1;
    }
    default:
        return 0;
    }
}

tag_XML_NodeInfo* ParseUnits(const unsigned short* text, int length)
{
    if (text == nullptr || length <= 0)
        return nullptr;
    tag_XML_ParseContext ctx;
    memset(&ctx, 0, sizeof(ctx));
    ctx.text = text;
    ctx.length = length;
    // Gives the token buffer its first block before any token is read. The space itself is dropped
    // when the first ReadToken clears the token.
    AddToToken(&ctx, ' ');
    while (ParseStep(&ctx)) {
    }
    // Only the work buffers go; the nodes stay reachable through root, also when the parse stopped
    // early.
    CVMem::Deallocate(ctx.token);
    CVMem::Deallocate(ctx.stack);
    CVMem::Deallocate(ctx.stackTails);
    return ctx.root;
}

}  // namespace

tag_XML_NodeInfo* xmlParseBuff(CVString& text)
{
    return ParseUnits(static_cast<const unsigned short*>(text), text.GetLength());
}

// text must be zero-terminated; null gives an empty name. Without a parent the node is the
// caller's to free, otherwise it goes with the parent's tree. Each append walks all children to
// find the last.
tag_XML_NodeInfo* xmlCreateXMLNode(tag_XML_NodeInfo* parent, tag_XML_NodeType type, const unsigned short* text)
{
    tag_XML_NodeInfo* node = NewNode(type, text, text != nullptr ? wcslen(text) : 0);
    if (node == nullptr || parent == nullptr)
        return node;
    if (parent->children == nullptr) {
        parent->children = node;
    } else {
        tag_XML_NodeInfo* last = parent->children;
        while (last->next != nullptr)
            last = last->next;
        last->next = node;
    }
    return node;
}

void xmlFreeDoc(tag_XML_NodeInfo* node)
{
    // Without recursion: each node's children are spliced in front of its next sibling.
    while (node != nullptr) {
        // For A with children B and C and next sibling D, the chain becomes A, B, C, D; A is
        // deleted and the loop goes on with B. Pointers to the first node from a parent or an
        // earlier sibling are not cleared.
        if (node->children != nullptr) {
            tag_XML_NodeInfo* last = node->children;
            while (last->next != nullptr)
                last = last->next;
            last->next = node->next;
            node->next = node->children;
            node->children = nullptr;
        }
        tag_XML_NodeInfo* next = node->next;
        VDelete(node);
        node = next;
    }
}

int xmlIsBlankNode(tag_XML_NodeInfo* node) { return node == nullptr || node->type != XML_NODE_ELEMENT; }

CVString* xmlNodeListGetString(void* /*doc*/, tag_XML_NodeInfo* node, int /*inLine*/)
{
    if (node == nullptr || node->type != XML_NODE_TEXT)
        return nullptr;
    // Points into the node, so it is valid only as long as the node lives.
    return &node->name;
}

CVString* xmlGetProp(void* doc, tag_XML_NodeInfo* node, const unsigned short* name)
{
    if (name == nullptr)
        return nullptr;
    for (; node != nullptr; node = node->next) {
        // Node types are not compared, so a child element or a text equal to name matches too. The
        // first match ends the search, even when its first child is no text and the result is
        // null.
        if (node->name.Compare(name) == 0)
            return xmlNodeListGetString(doc, node->children, 0);
    }
    return nullptr;
}

namespace {

// Whether the UTF-8 encoding declaration starts within the first 200 bytes.
bool DeclaresUtf8(const unsigned char* data, uint32_t size)
{
    static const char decl[] = "encoding=\"UTF-8\"";
    const uint32_t n = sizeof(decl) - 1;
    // i + n <= size keeps the comparison inside the data, also when it is shorter than the 16
    // bytes sought. The match is exact: lower case or single quotes do not count.
    for (uint32_t i = 0; i < 200 && i + n <= size; ++i) {
        if (memcmp(data + i, decl, n) == 0)
            return true;
    }
    return false;
}

tag_XML_NodeInfo* ParseMultiByte(unsigned int codePage, const unsigned char* data, uint32_t size)
{
    if (size == 0)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(data);
    // The first call only measures and the second converts. The size is passed explicitly, so data
    // needs no terminator.
    int units = VUtil_MultiByteToWideChar(codePage, text, (int)size, nullptr, 0);
    if (units <= 0)
        return nullptr;
    unsigned short* wide = static_cast<unsigned short*>(CVMem::Allocate((size_t)units * sizeof(unsigned short)));
    if (wide == nullptr)
        return nullptr;
    int got = VUtil_MultiByteToWideChar(codePage, text, (int)size, wide, units);
    tag_XML_NodeInfo* root = got > 0 ? ParseUnits(wide, got) : nullptr;
    CVMem::Deallocate(wide);
    return root;
}

}  // namespace

tag_XML_NodeInfo* xmlParseFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    CVFile file;
    if (!file.Open(CVString(path), VFILE_READ))
        return nullptr;
    int32_t length = file.GetLength();
    if (length <= 0 || length > XML_MAX_FILE_BYTES)
        return nullptr;
    unsigned char* data = static_cast<unsigned char*>(CVMem::Allocate((size_t)length));
    if (data == nullptr)
        return nullptr;
    // Fewer bytes than length may arrive; everything below goes by size.
    const uint32_t size = file.Read(data, (uint32_t)length);
    file.Close();

    tag_XML_NodeInfo* root = nullptr;
    // A byte-order mark takes precedence over the declaration and is skipped, since it would
    // otherwise be read as text in front of the first tag.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // An odd last byte is dropped: 7 bytes give (7 - 2) / 2 = 2 units. With no units one is
        // still allocated, and ParseUnits returns null for the length of 0.
        const int units = (int)((size - 2) / 2);
        unsigned short* wide = static_cast<unsigned short*>(CVMem::Allocate((size_t)(units > 0 ? units : 1) * 2));
        if (wide != nullptr) {
            for (int i = 0; i < units; ++i)
                wide[i] = (unsigned short)(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
            root = ParseUnits(wide, units);
            CVMem::Deallocate(wide);
        }
    } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        root = ParseMultiByte(65001, data + 3, size - 3);
    } else {
        root = ParseMultiByte(DeclaresUtf8(data, size) ? 65001 : 0, data, size);
    }
    CVMem::Deallocate(data);
    return root;
}
