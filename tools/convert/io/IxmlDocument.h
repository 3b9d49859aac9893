#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kalto
{
// A recorder's iXML as a tree, read by expat under limits that a hostile file cannot get past
// (size, depth, no document type and so no entities) and written back as UTF-8 that reads back to
// the same tree. Text beside elements is kept; comments, processing instructions and the
// whitespace that only indents elements are not.
class IxmlDocument
{
public:
    struct Node
    {
        std::string name; // empty for a run of text
        std::string text; // a text run's characters (UTF-8)
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Node> children;

        bool isText() const noexcept { return name.empty(); }
        bool operator==(const Node& other) const;

        // The first child element called childName, or nullptr.
        Node* findChild(const std::string& childName);
        // Replaces the contents of the first child element called childName, appended when missing.
        Node& setChildText(const std::string& childName, const std::string& childText);
        Node& appendChild(const std::string& childName);
        // Removes the runs of whitespace beside child elements.
        void dropLayout();
        // Removes the child elements called childName.
        void removeChildren(const std::string& childName);
    };

    static constexpr size_t maxBytes = (size_t)1 << 20;
    static constexpr int maxDepth = 64;

    // Parses a whole document; on failure returns nullptr and the reason in error.
    static std::unique_ptr<IxmlDocument> parse(const std::string& text, std::string& error);

    explicit IxmlDocument(std::string rootName);

    Node& getRoot() noexcept { return root; }
    const Node& getRoot() const noexcept { return root; }

    // The document on one line, with an XML declaration.
    std::string toString() const;

private:
    Node root;
};
} // namespace kalto
