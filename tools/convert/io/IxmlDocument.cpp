/*
 * Parses XML into a tree of nodes, edits that tree and writes it out again. Expat's callbacks feed
 * a Builder, whose stack of open elements decides where each new node goes; the finished root then
 * moves into the document. Elements and text runs share one node type, told apart by an empty
 * name. Parsing and editing both drop layout whitespace and keep neighbouring text as one run, so
 * that a tree compares equal to its written form read back.
 */
#include "io/IxmlDocument.h"

#include <expat.h>

#include <algorithm>

namespace kalto
{
namespace
{
// Exactly the four characters XML counts as white space; a no-break space is content. Empty text
// counts as whitespace.
bool isWhitespace(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Builds the tree from expat's callbacks. Only the innermost open element grows, so pointers to the
// open ones stay valid.
struct Builder
{
    XML_Parser parser;
    IxmlDocument::Node root;
    std::vector<IxmlDocument::Node*> open;
    bool hasRoot = false;
    std::string error;

    // Keeps the first reason given, which parse prefers to expat's own message about an aborted
    // parse. XML_FALSE makes the stop final, so XML_Parse reports an error.
    void stop(const std::string& why)
    {
        if (error.empty())
            error = why;
        XML_StopParser(parser, XML_FALSE);
    }

    static void start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = *static_cast<Builder*>(data);
        // 64 nested elements pass and the 65th is refused. The limit also bounds the recursion
        // when a parsed tree is written or compared.
        if ((int)b.open.size() >= IxmlDocument::maxDepth)
            return b.stop("nests deeper than " + std::to_string(IxmlDocument::maxDepth) + " elements");
        IxmlDocument::Node* node = &b.root;
        if (!b.open.empty())
        {
            auto& siblings = b.open.back()->children;
            siblings.emplace_back();
            node = &siblings.back();
        }
        b.hasRoot = true;
        node->name = name;
        // Expat passes names and values in turn, ended by a null name.
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            node->attributes.emplace_back(a[0], a[1]);
        b.open.push_back(node);
    }

    static void end(void* data, const XML_Char*)
    {
        auto& b = *static_cast<Builder*>(data);
        // Only at the end tag are the children complete, so only now is it known whether
        // whitespace stood beside elements.
        b.open.back()->dropLayout();
        b.open.pop_back();
    }

    static void characters(void* data, const XML_Char* text, int length)
    {
        auto& b = *static_cast<Builder*>(data);
        if (b.open.empty())
            return;
        auto& children = b.open.back()->children;
        // Expat may deliver one run of text in several pieces, for instance around line ends or
        // references. Joining them lets dropLayout judge the whole run.
        if (children.empty() || !children.back().isText())
            children.emplace_back();
        children.back().text.append(text, (size_t)length);
    }

    static void doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // iXML has no document type; refusing one refuses every entity with it.
        static_cast<Builder*>(data)->stop("has a document type declaration");
    }
};

void escape(std::string& out, const std::string& text, bool inAttribute)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A parser turns a raw carriage return into a line feed, and tabs and line feeds in
        // attributes into spaces: written as references they read back as they were.
        case '\r':
            out += "&#13;";
            break;
        case '"':
            out += inAttribute ? "&quot;" : "\"";
            break;
        case '\t':
            out += inAttribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += inAttribute ? "&#10;" : "\n";
            break;
        default:
            out += c;
        }
    }
}

// Adds no line breaks or indentation of its own. An element without children becomes an empty tag,
// <A/>, which reads back as the same node.
void write(std::string& out, const IxmlDocument::Node& node)
{
    if (node.isText())
        return escape(out, node.text, false);
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes)
    {
        out += ' ';
        out += name;
        out += "=\"";
        escape(out, value, true);
        out += '"';
    }
    if (node.children.empty())
    {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& child : node.children)
        write(out, child);
    out += "</";
    out += node.name;
    out += '>';
}
} // namespace

// Order counts for attributes and children alike: the same attributes in another order make a
// different node.
bool IxmlDocument::Node::operator==(const Node& other) const
{
    return name == other.name && text == other.text && attributes == other.attributes &&
           children == other.children;
}

IxmlDocument::Node* IxmlDocument::Node::findChild(const std::string& childName)
{
    // Looks only at direct children, not deeper ones. The text check keeps an empty childName from
    // matching text runs.
    for (auto& child : children)
        if (!child.isText() && child.name == childName)
            return &child;
    return nullptr;
}

// The reference holds only until the parent's children change again. Appending comes before
// dropLayout, so whitespace that was the only content is now seen to stand beside an element and
// goes; the new element stays last.
IxmlDocument::Node& IxmlDocument::Node::appendChild(const std::string& childName)
{
    children.emplace_back();
    children.back().name = childName;
    dropLayout();
    return children.back();
}

void IxmlDocument::Node::dropLayout()
{
    // Whitespace beside elements only lays them out; a parser drops it the same way.
    const bool hasElements =
        std::any_of(children.begin(), children.end(), [](const Node& c) { return !c.isText(); });
    // Whitespace that is an element's only content is kept: "\n", A, "\n" becomes A, but a lone "
    // " stays.
    if (hasElements)
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [](const Node& c) { return c.isText() && isWhitespace(c.text); }),
                       children.end());
}

IxmlDocument::Node& IxmlDocument::Node::setChildText(const std::string& childName,
                                                     const std::string& childText)
{
    auto* child = findChild(childName);
    if (child == nullptr)
        child = &appendChild(childName);
    // Nested elements go along with the old text, while the child's attributes stay.
    child->children.clear();
    // Empty text adds no node, because an empty run would be written as nothing and not come back
    // on reading.
    if (!childText.empty())
        child->children.emplace_back().text = childText;
    return *child;
}

void IxmlDocument::Node::removeChildren(const std::string& childName)
{
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [&](const Node& c) { return !c.isText() && c.name == childName; }),
                   children.end());
    // Text on both sides of a removed element becomes one run, as it reads back.
    for (size_t i = 1; i < children.size();)
    {
        // i stays put after a merge, since the next child may be text too: "a", "b", "c" becomes
        // "ab", "c" and then "abc".
        if (children[i - 1].isText() && children[i].isText())
        {
            children[i - 1].text += children[i].text;
            children.erase(children.begin() + (std::ptrdiff_t)i);
        }
        else
            ++i;
    }
}

IxmlDocument::IxmlDocument(std::string rootName)
{
    root.name = std::move(rootName);
}

// The error texts are predicates such as "is larger than 1 MiB", for the caller to put a subject
// in front. A text of exactly maxBytes is accepted.
std::unique_ptr<IxmlDocument> IxmlDocument::parse(const std::string& text, std::string& error)
{
    if (text.size() > maxBytes)
    {
        error = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
        return nullptr;
    }

    // The document's own declaration chooses its encoding (UTF-8 when it names none); expat hands
    // every name and text over as UTF-8 and refuses bytes that are not valid in that encoding.
    Builder builder{XML_ParserCreate(nullptr), {}, {}, false, {}};
    if (builder.parser == nullptr)
    {
        error = "could not be parsed (out of memory)";
        return nullptr;
    }
    XML_SetUserData(builder.parser, &builder);
    XML_SetElementHandler(builder.parser, Builder::start, Builder::end);
    XML_SetCharacterDataHandler(builder.parser, Builder::characters);
    XML_SetStartDoctypeDeclHandler(builder.parser, Builder::doctype);

    // The whole text goes in as one final piece, so an unfinished document is an error. The size
    // limit above makes the cast to int lossless.
    const bool ok = XML_Parse(builder.parser, text.data(), (int)text.size(), XML_TRUE) == XML_STATUS_OK;
    // Must run before the parser is freed, as the line number and error code come from it.
    if (!ok && builder.error.empty())
        builder.error = "is not valid XML (line " + std::to_string(XML_GetCurrentLineNumber(builder.parser)) +
                        ": " + XML_ErrorString(XML_GetErrorCode(builder.parser)) + ")";
    XML_ParserFree(builder.parser);
    if (!ok || !builder.hasRoot)
    {
        error = builder.error.empty() ? "has no root element" : builder.error;
        return nullptr;
    }

    auto document = std::make_unique<IxmlDocument>(std::string());
    document->root = std::move(builder.root);
    return document;
}

// The declaration can name UTF-8 whatever the source used, because parsed names and texts are held
// as UTF-8.
std::string IxmlDocument::toString() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    write(out, root);
    return out;
}
} // namespace kalto
