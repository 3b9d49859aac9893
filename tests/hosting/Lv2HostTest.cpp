// The built LV2 bundle as LV2 hosts see it: read and run through lilv, the reference host library,
// which shares no code with the framework that wraps the plug-in. What the framework's own LV2 host
// tolerates (normalised scale points, silence about current values) real hosts show to users.

#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Test messages show the atom type by name.
void PrintTo(const Lv2TestHost::Value& value, std::ostream* os)
{
    *os << value.type.substr(value.type.find('#') + 1) << " " << value.number;
}

namespace
{
using Values = Lv2TestHost::Values;
using Value = Lv2TestHost::Value;

const std::string pluginUri = KALTO_LV2_URI;
const std::string rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";

std::string parameter(const char* id)
{
    return pluginUri + ":" + id;
}

const std::string highPass = parameter("param_highPass"), coincidence = parameter("param_coincidence"),
                  rotation = parameter("param_rotation"), orientation = parameter("param_orientation"),
                  outputFormat = parameter("param_outputFormat");

std::string bundlePath()
{
    const char* path = std::getenv("KALTO_LV2_BUNDLE");
    return path != nullptr && *path != 0 ? path : KALTO_LV2_BUNDLE;
}

Value boolean(bool on)
{
    return {LV2_ATOM__Bool, on ? 1.0 : 0.0};
}
Value integer(int value)
{
    return {LV2_ATOM__Int, (double)value};
}
Value floating(double value)
{
    return {LV2_ATOM__Float, value};
}

const Values defaults{{highPass, boolean(false)},
                      {coincidence, boolean(true)},
                      {rotation, floating(0.0)},
                      {orientation, integer(0)},
                      {outputFormat, integer(1)}};

class Lv2Host : public testing::Test
{
protected:
    static void SetUpTestSuite() { host = new Lv2TestHost(bundlePath(), pluginUri); }

    static void TearDownTestSuite()
    {
        delete host;
        host = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(host->plugin(), nullptr) << "no " << pluginUri << " in " << bundlePath();
    }

    // A running instance that has already told the host its values.
    std::unique_ptr<Lv2TestHost::Instance> running()
    {
        auto instance = host->instantiate();
        if (instance != nullptr)
            instance->run();
        return instance;
    }

    static Lv2TestHost* host;
};

Lv2TestHost* Lv2Host::host = nullptr;

TEST_F(Lv2Host, DescribesToggleListAndNumberParametersInRealValues)
{
    const auto atom = [](const char* type) { return std::string(LV2_ATOM_PREFIX) + type; };
    using Points = std::vector<std::pair<std::string, std::string>>;
    struct Expected
    {
        std::string uri, range;
        double minimum, maximum, defaultValue;
        Points scalePoints;
    };
    const Expected expected[] = {
        {highPass, atom("Bool"), 0, 1, 0, {}},
        {coincidence, atom("Bool"), 0, 1, 1, {}},
        {rotation, atom("Float"), -180, 180, 0, {}},
        {orientation, atom("Int"), 0, 2, 0, {{"Upright", "0"}, {"UpsideDown", "1"}, {"Endfire", "2"}}},
        {outputFormat, atom("Int"), 0, 1, 1, {{"FuMa", "0"}, {"ambiX", "1"}}},
    };

    const auto number = [](const std::string& subject, const char* predicate)
    {
        const auto found = host->objects(subject, predicate);
        return found.size() == 1 ? std::stod(found[0]) : std::nan("");
    };

    std::vector<std::string> uris;
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.uri);
        uris.push_back(e.uri);
        EXPECT_EQ(host->objects(e.uri, rdfsRange), std::vector<std::string>{e.range});
        EXPECT_EQ(number(e.uri, LV2_CORE__minimum), e.minimum);
        EXPECT_EQ(number(e.uri, LV2_CORE__maximum), e.maximum);
        EXPECT_EQ(number(e.uri, LV2_CORE__default), e.defaultValue);
        EXPECT_EQ(host->scalePoints(e.uri), e.scalePoints);
        // Port properties belong to ports; on a parameter they are an error.
        EXPECT_TRUE(host->objects(e.uri, LV2_CORE__portProperty).empty());
    }

    std::sort(uris.begin(), uris.end());
    EXPECT_EQ(host->objects(pluginUri, LV2_PATCH__writable), uris);
    EXPECT_EQ(host->objects(pluginUri, LV2_PATCH__readable), uris);
}

TEST_F(Lv2Host, NamesItsLibraryWithoutSpacesAndItsMakerWithRealAddresses)
{
    const auto* library = lilv_plugin_get_library_uri(host->plugin());
    ASSERT_NE(library, nullptr);
    const std::string libraryUri = lilv_node_as_uri(library);
    const auto fileName = libraryUri.substr(libraryUri.rfind('/') + 1);
    EXPECT_EQ(fileName, "KaltoABConverter.so");

    const auto text = [](LilvNode* node)
    {
        std::string result = node != nullptr ? lilv_node_as_string(node) : "";
        lilv_node_free(node);
        return result;
    };
    EXPECT_EQ(text(lilv_plugin_get_author_name(host->plugin())), "Taveln");
    EXPECT_EQ(text(lilv_plugin_get_author_homepage(host->plugin())), KALTO_COMPANY_WEBSITE);
    EXPECT_EQ(text(lilv_plugin_get_author_email(host->plugin())), "mailto:" KALTO_COMPANY_EMAIL);
}

TEST_F(Lv2Host, ReportsEveryValueOnceAfterInstantiation)
{
    auto instance = host->instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->run(), defaults);
    EXPECT_EQ(instance->run(), Values{});
}

TEST_F(Lv2Host, TakesValuesAsHostsSendThemAndAnswersPatchGet)
{
    auto instance = running();
    ASSERT_NE(instance, nullptr);

    // The menu entry "Endfire" sends its scale point, 2; hosts that ignore the range type send
    // floats, and a switch may come as a number.
    instance->run({instance->patchSet(orientation, integer(2)), instance->patchSet(rotation, floating(90.0)),
                   instance->patchSet(outputFormat, floating(0.0)),
                   instance->patchSet(highPass, integer(1))});

    const Values settings{{highPass, boolean(true)},
                          {coincidence, boolean(true)},
                          {rotation, floating(90.0)},
                          {orientation, integer(2)},
                          {outputFormat, integer(0)}};
    EXPECT_EQ(instance->run({instance->patchGet()}), settings);
    EXPECT_EQ(instance->run({instance->patchGet(orientation)}), (Values{{orientation, integer(2)}}));

    instance->run(
        {instance->patchSet(orientation, integer(1)), instance->patchSet(coincidence, boolean(false))});
    const auto values = instance->run({instance->patchGet()});
    EXPECT_EQ(values.at(orientation), integer(1));
    EXPECT_EQ(values.at(coincidence), boolean(false));
}

TEST_F(Lv2Host, ReportsTheRestoredValuesAfterAStateRestore)
{
    auto source = running();
    ASSERT_NE(source, nullptr);
    // Coincidence stays at its default: a value that a restore does not change must reach the
    // host all the same, or it shows its own initial value after a session reload.
    source->run({source->patchSet(orientation, integer(2)), source->patchSet(rotation, floating(-45.0)),
                 source->patchSet(highPass, boolean(true)), source->patchSet(outputFormat, integer(0))});
    const auto state = source->saveState();
    ASSERT_FALSE(state.empty());

    const Values settings{{highPass, boolean(true)},
                          {coincidence, boolean(true)},
                          {rotation, floating(-45.0)},
                          {orientation, integer(2)},
                          {outputFormat, integer(0)}};

    // Restored into a running instance, and into a new one before its first block, as hosts do
    // when they reload a session.
    auto target = running();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->restoreState(state));
    EXPECT_EQ(target->run(), settings);

    auto reloaded = host->instantiate();
    ASSERT_NE(reloaded, nullptr);
    ASSERT_TRUE(reloaded->restoreState(state));
    EXPECT_EQ(reloaded->run(), settings);
    EXPECT_EQ(reloaded->run({reloaded->patchGet()}), settings);
}
} // namespace
