#pragma once

#include "io/DiskFlusher.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace kalto
{
// A file written under a hidden temporary name beside its target, which takes the target's name
// only once it is complete and on the disk: a failed or interrupted run leaves no partial output,
// and once commit() has succeeded a power cut loses neither the data nor the name.
//
// One thread at a time.
class DurableFile
{
public:
    ~DurableFile();

    // Creates ".<name>.<pid>-<n>.part" beside target, open for writing through getDescriptor(), and
    // starts flushing it in the background.
    juce::Result create(const juce::File& target);

    int getDescriptor() const noexcept { return fd; }
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }

    // Reserves bytes of disk space at once, which spares the file system allocating it piece by
    // piece while the data streams in and syncs. Only a hint: a file system that cannot reserve
    // space is written as before; space left unused is given back by commit().
    void reserve(juce::int64 bytes);

    // Bytes just written to the file, through the descriptor or otherwise.
    void written(juce::int64 bytes);

    // Waits for the data to reach the disk, renames the file to the target (without replaceExisting
    // never replacing a file that appeared meanwhile) and syncs the target's folder, so the new
    // name is on the disk too. A failure before the rename deletes the temporary file; one after it
    // (the folder's sync) leaves the complete file under the target's name.
    juce::Result commit(bool replaceExisting);

    // Deletes the temporary file, if any. Safe to call more than once.
    void discard();

private:
    juce::Result syncData();
    juce::Result moveIntoPlace(bool replaceExisting);
    juce::Result syncFolder();

    juce::File target, temporaryFile;
    int fd = -1;
    std::unique_ptr<DiskFlusher> flusher; // while the temporary file is open
    bool reserved = false;
};
} // namespace kalto
