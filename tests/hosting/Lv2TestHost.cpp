/*
 * A small LV2 host on top of lilv loads one bundle, answers queries about its RDF data and runs
 * instances of its plug-in block by block. Messages travel from patchSet or patchGet, which build
 * them in a message store, into the control input at the next run, and the plug-in's patch:Set
 * replies come back as a map from parameter URI to value. One URID table serves the host, the
 * plug-in and the atom forge, so the ids in those messages agree. Instances keep a reference to
 * the host and must be destroyed before it.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdlib>

namespace
{
struct NodeDeleter
{
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

// Room for every parameter and then some, on both control ports.
constexpr size_t sequenceBytes = 64 * 1024;

// Copies the text, so the result outlives the node; a null node becomes an empty string.
std::string asString(const LilvNode* node)
{
    const char* text = node != nullptr ? lilv_node_as_string(node) : nullptr;
    return text != nullptr ? text : "";
}
} // namespace

Lv2TestHost::Lv2TestHost(const std::string& bundlePath, const std::string& pluginUri)
{
    // The callbacks are plain C function pointers, so the host's own address travels as the
    // handle. It must stay at that address while a plug-in can call back.
    mapFeatureData = {this, [](LV2_URID_Map_Handle handle, const char* uri)
                      { return static_cast<Lv2TestHost*>(handle)->map(uri); }};
    unmapFeatureData = {this, [](LV2_URID_Unmap_Handle handle, LV2_URID urid)
                        {
                            auto& self = *static_cast<Lv2TestHost*>(handle);
                            // Ids are table positions plus one, as 0 is not a valid URID. The
                            // pointer refers to the table's own string; entries are only ever
                            // appended.
                            return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str()
                                                                         : nullptr;
                        }};

    // Only this bundle: whatever else is installed on the machine stays out of the picture.
    lv2World = lilv_world_new();
    // A bundle is a directory, and its URI must end in a slash: without it, relative file names in
    // the manifest would resolve against the parent directory.
    const Node bundle(lilv_new_file_uri(lv2World, nullptr, (bundlePath + "/").c_str()));
    lilv_world_load_bundle(lv2World, bundle.get());

    const Node uri(lilv_new_uri(lv2World, pluginUri.c_str()));
    // Null if the bundle does not describe this URI. The world owns the plug-in, so it is not
    // freed separately.
    lv2Plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lv2World), uri.get());
    // The plug-in's own data files are read on first use; queries about them need them read.
    if (lv2Plugin != nullptr)
        lilv_plugin_get_num_ports(lv2Plugin);
}

Lv2TestHost::~Lv2TestHost()
{
    lilv_world_free(lv2World);
}

// The results are sorted because RDF statements have no order of their own; callers can compare
// them with a sorted list. No match gives an empty vector.
std::vector<std::string> Lv2TestHost::objects(const std::string& subject, const std::string& predicate) const
{
    const Node s(lilv_new_uri(lv2World, subject.c_str()));
    const Node p(lilv_new_uri(lv2World, predicate.c_str()));
    std::vector<std::string> result;
    LilvNodes* found = lilv_world_find_nodes(lv2World, s.get(), p.get(), nullptr);
    LILV_FOREACH(nodes, i, found)
    result.push_back(asString(lilv_nodes_get(found, i)));
    lilv_nodes_free(found);
    std::sort(result.begin(), result.end());
    return result;
}

// Returns label and value pairs in numeric order of the values, which the text alone would not
// give: "10" would come before "2".
std::vector<std::pair<std::string, std::string>> Lv2TestHost::scalePoints(const std::string& subject) const
{
    const Node s(lilv_new_uri(lv2World, subject.c_str()));
    const Node scalePoint(lilv_new_uri(lv2World, LV2_CORE__scalePoint));
    const Node label(lilv_new_uri(lv2World, LILV_NS_RDFS "label"));
    const Node value(lilv_new_uri(lv2World, LILV_NS_RDF "value"));

    std::vector<std::pair<double, std::pair<std::string, std::string>>> sorted;
    LilvNodes* points = lilv_world_find_nodes(lv2World, s.get(), scalePoint.get(), nullptr);
    LILV_FOREACH(nodes, i, points)
    {
        const LilvNode* point = lilv_nodes_get(points, i);
        // The point belongs to the collection, but the label and value nodes are new and owned
        // here. Their text is copied before either is freed.
        const Node l(lilv_world_get(lv2World, point, label.get(), nullptr));
        const Node v(lilv_world_get(lv2World, point, value.get(), nullptr));
        sorted.push_back(
            {v != nullptr ? lilv_node_as_float(v.get()) : 0.0, {asString(l.get()), asString(v.get())}});
    }
    lilv_nodes_free(points);
    std::sort(sorted.begin(), sorted.end());

    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& item : sorted)
        result.push_back(item.second);
    return result;
}

// The same URI must give the same id for the host's whole life, since plug-ins and the forge keep
// ids. The third distinct URI gets 3, however often it is asked for later.
LV2_URID Lv2TestHost::map(const std::string& uri)
{
    const auto it = std::find(uris.begin(), uris.end(), uri);
    if (it != uris.end())
        return (LV2_URID)(it - uris.begin()) + 1;
    uris.push_back(uri);
    return (LV2_URID)uris.size();
}

// An unknown id gives an empty string here, whereas the callback given to plug-ins returns null.
std::string Lv2TestHost::unmap(LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
}

// The plug-in receives pointers, so the options, features and list are members that outlive this
// call. A zeroed entry ends the options and a null pointer ends the feature list.
const LV2_Feature* const* Lv2TestHost::features()
{
    options = {{LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                map(LV2_ATOM__Int), &maxBlockLength},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // The options must be filled in first, because this takes the address of their storage.
    featureStore = {{LV2_URID__map, &mapFeatureData},
                    {LV2_URID__unmap, &unmapFeatureData},
                    {LV2_OPTIONS__options, options.data()},
                    {LV2_BUF_SIZE__boundedBlockLength, nullptr}};
    featureList.clear();
    for (auto& feature : featureStore)
        featureList.push_back(&feature);
    featureList.push_back(nullptr);
    return featureList.data();
}

std::unique_ptr<Lv2TestHost::Instance> Lv2TestHost::instantiate(double sampleRate, int maxBlockSize)
{
    if (lv2Plugin == nullptr)
        return {};
    // The block length option points to this member, so it is set before features() is passed on.
    maxBlockLength = maxBlockSize;
    LilvInstance* instance = lilv_plugin_instantiate(lv2Plugin, sampleRate, features());
    if (instance == nullptr)
        return {};
    // The new object takes over the lilv instance and frees it in its destructor.
    return std::unique_ptr<Instance>(new Instance(*this, instance, maxBlockSize));
}

//==============================================================================
Lv2TestHost::Instance::Instance(Lv2TestHost& owner, LilvInstance* lilvInstance, int maxBlockSize)
    : host(owner), instance(lilvInstance), blockSize(maxBlockSize),
      controlIn(sequenceBytes / sizeof(std::uint64_t)), controlOut(sequenceBytes / sizeof(std::uint64_t)),
      messageStore(sequenceBytes / sizeof(std::uint64_t))
{
    // The forge looks up its atom types through the host's table, so what it writes carries the
    // ids the plug-in knows.
    lv2_atom_forge_init(&forge, &host.mapFeatureData);

    auto* world = host.world();
    const Node audio(lilv_new_uri(world, LV2_CORE__AudioPort));
    const Node atom(lilv_new_uri(world, LV2_ATOM__AtomPort));
    const Node input(lilv_new_uri(world, LV2_CORE__InputPort));

    const auto numPorts = lilv_plugin_get_num_ports(host.plugin());
    // Indexed by port number; atom ports leave their entry empty. Ports keep raw pointers to these
    // buffers, so none may be resized once connected.
    portBuffers.resize(numPorts);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin(), i);
        if (lilv_port_is_a(host.plugin(), port, atom.get()))
        {
            // Atoms need 8-byte alignment, hence storage in 64-bit words: 65536 / 8 = 8192 of
            // them. Atom ports of the same direction share one buffer, which suits a plug-in with
            // one control input and one control output.
            auto& buffer = lilv_port_is_a(host.plugin(), port, input.get()) ? controlIn : controlOut;
            lilv_instance_connect_port(instance, i, buffer.data());
            continue;
        }

        // Audio ports get a block of silence, control ports their default.
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range(host.plugin(), port, &defaultValue, nullptr, nullptr);
        portBuffers[i].assign(lilv_port_is_a(host.plugin(), port, audio.get()) ? (size_t)blockSize : 1,
                              defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f);
        lilv_node_free(defaultValue);
        lilv_instance_connect_port(instance, i, portBuffers[i].data());
    }

    // Activation comes after every port is connected and before the first run.
    lilv_instance_activate(instance);
}

// Mirrors the constructor: LV2 requires deactivation before an active instance is cleaned up.
Lv2TestHost::Instance::~Instance()
{
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

Lv2TestHost::Values Lv2TestHost::Instance::run(const std::vector<const LV2_Atom*>& messages)
{
    // The forge is shared with patchSet and patchGet. Their messages are already complete here, so
    // it can be pointed at the input buffer.
    lv2_atom_forge_set_buffer(&forge, (uint8_t*)controlIn.data(), sequenceBytes);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    for (const auto* message : messages)
    {
        // Each event is stamped with frame 0, so the plug-in sees the messages at the start of the
        // block, in the order given.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_write(&forge, message, lv2_atom_total_size(message));
    }
    lv2_atom_forge_pop(&forge, &frame);

    // The host tells the plug-in the output's capacity in its size field.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(controlOut.data());
    // Set again for each block, since the plug-in replaces it with the size it wrote. The capacity
    // leaves out the 8-byte atom header: 65536 - 8 = 65528.
    out->atom.size = (uint32_t)(sequenceBytes - sizeof(LV2_Atom));
    out->atom.type = host.map(LV2_ATOM__Chunk);

    // Buffers of one float are control ports and keep their value; longer ones are audio and
    // return to silence, clearing what the last block left.
    for (auto& buffer : portBuffers)
        if (buffer.size() > 1)
            std::fill(buffer.begin(), buffer.end(), 0.0f);

    lilv_instance_run(instance, (uint32_t)blockSize);
    // The messages were copied into the input, so their store can be reused. Pointers from earlier
    // patchSet and patchGet calls are stale from here on.
    messageBytesUsed = 0;

    Values values;
    // The type is still Chunk if the plug-in wrote no sequence; that counts as no values.
    if (out->atom.type != host.map(LV2_ATOM__Sequence))
        return values;

    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        if (event->body.type != host.map(LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != host.map(LV2_PATCH__Set))
            continue;

        // Both start as null so that a key absent from the object can be recognised below.
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, host.map(LV2_PATCH__property), &property, host.map(LV2_PATCH__value),
                            &value, 0);
        if (property == nullptr || property->type != host.map(LV2_ATOM__URID) || value == nullptr)
            continue;

        // The type URI is kept beside the number, so an Int 1 differs from a Bool 1. A type not
        // handled below leaves the number at 0.
        Value v{host.unmap(value->type), 0.0};
        const void* body = value + 1;
        if (value->type == host.map(LV2_ATOM__Bool) || value->type == host.map(LV2_ATOM__Int))
            v.number = *static_cast<const int32_t*>(body);
        else if (value->type == host.map(LV2_ATOM__Long))
            v.number = (double)*static_cast<const int64_t*>(body);
        else if (value->type == host.map(LV2_ATOM__Float))
            v.number = *static_cast<const float*>(body);
        else if (value->type == host.map(LV2_ATOM__Double))
            v.number = *static_cast<const double*>(body);
        // If a parameter is reported twice in one block, the later value wins.
        values[host.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body)] = v;
    }
    return values;
}

// Appends a patch:Set behind the messages already waiting, so several can be built for one run.
// The returned pointer is valid until that run.
const LV2_Atom* Lv2TestHost::Instance::patchSet(const std::string& parameterUri, const Value& value)
{
    auto* start = reinterpret_cast<uint8_t*>(messageStore.data()) + messageBytesUsed;
    lv2_atom_forge_set_buffer(&forge, start, sequenceBytes - messageBytesUsed);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, host.map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, host.map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, host.map(parameterUri));
    lv2_atom_forge_key(&forge, host.map(LV2_PATCH__value));
    // The atom type follows the value's type, so tests can send a type other than the parameter's
    // own. Types not named here go out as Float.
    if (value.type == LV2_ATOM__Bool)
        lv2_atom_forge_bool(&forge, value.number != 0.0);
    else if (value.type == LV2_ATOM__Int)
        lv2_atom_forge_int(&forge, (int32_t)value.number);
    else if (value.type == LV2_ATOM__Double)
        lv2_atom_forge_double(&forge, value.number);
    else
        lv2_atom_forge_float(&forge, (float)value.number);
    lv2_atom_forge_pop(&forge, &frame);

    const auto* atom = reinterpret_cast<const LV2_Atom*>(start);
    // Keeps the next message 8-byte aligned. A set takes 64 bytes: 16 for the object header, then
    // twice an 8-byte key with a 16-byte padded atom.
    messageBytesUsed += lv2_atom_pad_size(lv2_atom_total_size(atom));
    return atom;
}

// With an empty URI the property is left out, which asks for all values instead of one. Storage
// and lifetime are as for patchSet.
const LV2_Atom* Lv2TestHost::Instance::patchGet(const std::string& parameterUri)
{
    auto* start = reinterpret_cast<uint8_t*>(messageStore.data()) + messageBytesUsed;
    lv2_atom_forge_set_buffer(&forge, start, sequenceBytes - messageBytesUsed);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, host.map(LV2_PATCH__Get));
    if (!parameterUri.empty())
    {
        lv2_atom_forge_key(&forge, host.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, host.map(parameterUri));
    }
    lv2_atom_forge_pop(&forge, &frame);

    const auto* atom = reinterpret_cast<const LV2_Atom*>(start);
    messageBytesUsed += lv2_atom_pad_size(lv2_atom_total_size(atom));
    return atom;
}

std::string Lv2TestHost::Instance::saveState()
{
    // No callback for port values is given, so the state holds what the plug-in itself stores and
    // no control port values.
    LilvState* state = lilv_state_new_from_instance(
        host.plugin(), instance, &host.mapFeatureData, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string(host.world(), &host.mapFeatureData, &host.unmapFeatureData, state,
                                      "urn:kalto:test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    // The string was allocated by lilv and has to be released by it, after the copy above.
    lilv_free(text);
    lilv_state_free(state);
    return result;
}

// False means the text could not be read as a state. True means only that the state was handed to
// the plug-in; the values it then reports appear in the next run.
bool Lv2TestHost::Instance::restoreState(const std::string& stateText)
{
    LilvState* state = lilv_state_new_from_string(host.world(), &host.mapFeatureData, stateText.c_str());
    if (state == nullptr)
        return false;
    lilv_state_restore(state, instance, nullptr, nullptr, 0, host.features());
    lilv_state_free(state);
    return true;
}
