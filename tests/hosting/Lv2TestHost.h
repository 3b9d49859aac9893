#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A minimal LV2 host on lilv, the reference host library, sharing no code with the framework that
// wraps the plug-in: it loads one bundle, reads its Turtle, and runs instances the way LV2 hosts
// do, exchanging patch messages with them through the control ports.
class Lv2TestHost
{
public:
    // A parameter value as the plug-in sent it: the atom type it chose and the number it carried.
    struct Value
    {
        std::string type; // atom type URI
        double number = 0.0;

        bool operator==(const Value& other) const { return type == other.type && number == other.number; }
    };

    using Values = std::map<std::string, Value>; // by parameter URI

    class Instance;

    // Reads the bundle at bundlePath (a folder); pluginUri names the plug-in inside it.
    Lv2TestHost(const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2TestHost();

    Lv2TestHost(const Lv2TestHost&) = delete;
    Lv2TestHost& operator=(const Lv2TestHost&) = delete;

    // Null when the bundle does not describe the plug-in.
    const LilvPlugin* plugin() const { return lv2Plugin; }
    LilvWorld* world() const { return lv2World; }

    // The objects of (subject, predicate) in the loaded data, as strings (URIs or literals).
    std::vector<std::string> objects(const std::string& subject, const std::string& predicate) const;
    // The scale points of a parameter or port: label and value as written, ordered by value.
    std::vector<std::pair<std::string, std::string>> scalePoints(const std::string& subject) const;

    std::unique_ptr<Instance> instantiate(double sampleRate = 48000.0, int maxBlockSize = 512);

    LV2_URID map(const std::string& uri);
    std::string unmap(LV2_URID urid) const;

    class Instance
    {
    public:
        ~Instance();

        // Runs one block of silence with the given messages on the control input; returns the
        // parameter values the plug-in sent on its control output during that block.
        Values run(const std::vector<const LV2_Atom*>& messages = {});

        // Host to plug-in messages, written into a buffer owned by the instance until the next run.
        const LV2_Atom* patchSet(const std::string& parameterUri, const Value& value);
        const LV2_Atom* patchGet(const std::string& parameterUri = {});

        // Saves the plug-in state as a host writes it into a session, and restores such text.
        std::string saveState();
        bool restoreState(const std::string& stateText);

    private:
        friend class Lv2TestHost;
        Instance(Lv2TestHost& host, LilvInstance* instance, int maxBlockSize);

        Lv2TestHost& host;
        LilvInstance* instance;
        int blockSize;
        std::vector<std::vector<float>> portBuffers; // audio and control ports
        std::vector<std::uint64_t> controlIn, controlOut, messageStore;
        size_t messageBytesUsed = 0;
        LV2_Atom_Forge forge{};
    };

private:
    const LV2_Feature* const* features();

    LilvWorld* lv2World = nullptr;
    const LilvPlugin* lv2Plugin = nullptr;

    std::deque<std::string> uris; // URID - 1 -> URI; a deque keeps unmapped strings in place
    LV2_URID_Map mapFeatureData{};
    LV2_URID_Unmap unmapFeatureData{};
    std::vector<LV2_Options_Option> options;
    std::int32_t maxBlockLength = 0;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> featureList;
};
