#ifndef MAINENGINE_VI_UTIL_XMLREADER_H
#define MAINENGINE_VI_UTIL_XMLREADER_H

// A small, forgiving XML reader: UTF-16 text to a tree of nodes. It never reports an error; it
// stops at the first token that does not fit and returns what it built so far. Elements left open
// at the end stay in the tree as they are. Character references are not decoded.

#include "CVString.h"

enum tag_XML_NodeType {
    XML_NODE_ELEMENT = 0,
    XML_NODE_TEXT = 1,
    XML_NODE_ATTRIBUTE = 2,
    XML_NODE_COMMENT = 3  // comments and declarations such as <!DOCTYPE ...>
};

// Deepest nesting of open elements; an element that would open beyond it ends the parse.
enum { XML_MAX_DEPTH = 256 };
// Largest file that xmlParseFile reads.
enum { XML_MAX_FILE_BYTES = 4 * 1024 * 1024 };

// One node. An element's children are, in document order, its attributes, texts, comments and
// child elements; an attribute has one child, the text node of its value.
struct tag_XML_NodeInfo {
    tag_XML_NodeType type;
    CVString name;  // tag name, attribute name, the text itself, or the comment body
    tag_XML_NodeInfo* next;
    tag_XML_NodeInfo* children;
};

// The first top-level node (later top-level nodes are its siblings), or null when nothing was made.
tag_XML_NodeInfo* xmlParseBuff(CVString& text);
// Reads and decodes a file (UTF-16LE or UTF-8 by byte-order mark, UTF-8 by declaration, else GBK).
tag_XML_NodeInfo* xmlParseFile(const char* path);
// Frees the node, its children and every sibling after it.
void xmlFreeDoc(tag_XML_NodeInfo* node);
// Non-zero for every node that is not an element.
int xmlIsBlankNode(tag_XML_NodeInfo* node);
// The text of a text node, else null. doc and inLine are not used.
CVString* xmlNodeListGetString(void* doc, tag_XML_NodeInfo* node, int inLine);
// From node on along its siblings, the first node named name (case-sensitive): the text of its
// first child, else null. On an element's first child it gives an attribute's value.
CVString* xmlGetProp(void* doc, tag_XML_NodeInfo* node, const unsigned short* name);

// Makes a node; with a parent it goes to the end of the parent's children. Null without memory.
tag_XML_NodeInfo* xmlCreateXMLNode(tag_XML_NodeInfo* parent, tag_XML_NodeType type, const unsigned short* text);

#endif
