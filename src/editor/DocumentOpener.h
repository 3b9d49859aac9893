#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kalto
{
// Opens a document in the desktop's default application for its type. The opener program is
// started directly with the document's full path as its one argument: no command interpreter sees
// the path, so spaces, quotes, '$', backquotes and backslashes in it reach the opener unchanged.
class DocumentOpener
{
public:
    // program: the opener, looked up on the PATH unless it contains a slash.
    explicit DocumentOpener(juce::String program = "xdg-open");
    ~DocumentOpener();

    // False when the opener could not be started.
    bool open(const juce::File& document);

    // The argument list that open() starts: the program, then the document's full path.
    juce::StringArray getCommandFor(const juce::File& document) const;

private:
    // Collects the openers that have exited, so that none is left behind as a zombie.
    void reapFinished();

    juce::String program;
    std::vector<std::unique_ptr<juce::ChildProcess>> running;

    JUCE_DECLARE_NON_COPYABLE(DocumentOpener)
};
} // namespace kalto
