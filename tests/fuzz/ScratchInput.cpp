/*
 * Keeps one folder per process and hands out paths in it, creating it at the first request and
 * deleting it with its contents at exit. Names are reused, so a write replaces what an earlier run
 * left there.
 */
#include "ScratchInput.h"

#include <unistd.h>

namespace
{
struct Folder
{
    juce::File folder;

    Folder()
    {
        const juce::File shm("/dev/shm");
        const auto parent =
            shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        // The process id keeps fuzzers running side by side out of each other's files.
        folder = parent.getChildFile("kalto-fuzz-" + juce::String((int)::getpid()));
        folder.createDirectory();
    }

    ~Folder() { folder.deleteRecursively(); }
};
} // namespace

juce::File ScratchInput::file(const juce::String& name)
{
    // Constructed on the first call and destroyed at normal process exit, which is what removes
    // the folder.
    static Folder scratch;
    return scratch.folder.getChildFile(name);
}

juce::File ScratchInput::write(const juce::String& name, const void* data, std::size_t size)
{
    // Not replaceWithData, which deletes the file when there is nothing to write.
    const auto target = file(name);
    juce::FileOutputStream out(target);
    if (out.openedOk())
    {
        // The stream opens an existing file at its end, so without the rewind and truncation the
        // bytes would be appended to the previous input.
        out.setPosition(0);
        out.truncate();
        out.write(data, size);
    }
    return target;
}

juce::MemoryBlock ScratchInput::monoWav(int frames)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (unsigned int)(frames * 3);
    out.write("RIFF", 4);
    // Counts everything after this field, the pad byte included: one frame has 3 data bytes and 1
    // pad, giving 40 in a 48-byte file.
    out.writeInt((int)(4 + 24 + 8 + dataBytes + (dataBytes & 1)));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(1);
    out.writeInt(48000);
    out.writeInt(48000 * 3);
    out.writeShort(3);
    out.writeShort(24);
    out.write("data", 4);
    out.writeInt((int)dataBytes);
    for (int f = 0; f < frames; ++f)
    {
        const int value = (f * 65537) & 0xffffff;
        const char bytes[3] = {(char)(value & 0xff), (char)((value >> 8) & 0xff), (char)(value >> 16)};
        out.write(bytes, 3);
    }
    if ((dataBytes & 1) != 0)
        out.writeByte(0);
    return out.getMemoryBlock();
}
