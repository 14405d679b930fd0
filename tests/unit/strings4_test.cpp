/*
 * Tests the strings4 registry cursor over an in-memory registry: each case sets a root, opens a
 * key, names a value, then writes or reads text and flag values. A leading backslash opens the
 * same key, the two roots are separate stores, a missing value reads as empty or false, and
 * reading the other type raises RegistryError.
 */
#include <gtest/gtest.h>

#include "holders/strings4.h"
#include "platform/sim/memory_registry.h"

using norvak::holders::strings4;
using norvak::platform::MemoryRegistry;
using norvak::platform::RegistryError;
using norvak::platform::RegistryRoot;

namespace {

TEST(Strings4, WritesAndReadsBothTypesUnderEitherPathForm) {
    MemoryRegistry registry;
    {
        // The writer lives only in this block; the reader below still sees its values because both
        // share the one registry.
        strings4 writer(registry);
        writer.SetRootKey(RegistryRoot::CurrentUser);
        writer.OpenRegKey("\\Software\\x", true);
        writer.SetValueName("username");
        writer.WriteTextValue(" bob ");
        writer.SetValueName("savepassword");
        writer.WriteFlagValue(true);
    }
    strings4 reader(registry);
    reader.SetRootKey(RegistryRoot::CurrentUser);
    reader.OpenRegKey("Software\\x", true);
    reader.SetValueName("username");
    EXPECT_EQ(reader.ReadTextValue(true), " bob ");
    EXPECT_EQ(reader.GetText(), " bob ");
    reader.SetValueName("savepassword");
    EXPECT_TRUE(reader.ReadFlagValue());
    EXPECT_TRUE(reader.ValueExists("username"));
    EXPECT_FALSE(reader.ValueExists("password"));

    // the other root is a different store
    strings4 machine(registry);
    machine.SetRootKey(RegistryRoot::LocalMachine);
    machine.OpenRegKey("Software\\x", true);
    EXPECT_FALSE(machine.ValueExists("username"));
}

TEST(Strings4, MissingValuesReadEmptyAndMismatchedTypesRaise) {
    MemoryRegistry registry;
    strings4 cursor(registry);
    cursor.SetRootKey(RegistryRoot::CurrentUser);
    cursor.OpenRegKey("Software\\y", true);
    cursor.SetValueName("nothing");
    // The held text is set first so the empty result below shows that a miss clears it rather than
    // keeping the old text.
    cursor.SetText("previous");
    EXPECT_EQ(cursor.ReadTextValue(true), "");
    EXPECT_EQ(cursor.GetText(), "");
    EXPECT_FALSE(cursor.ReadFlagValue());

    cursor.SetValueName("flag");
    cursor.WriteFlagValue(false);
    EXPECT_THROW(cursor.ReadTextValue(false), RegistryError);
    cursor.SetValueName("text");
    cursor.WriteTextValue("1");
    EXPECT_THROW(cursor.ReadFlagValue(), RegistryError);
}

TEST(Strings4, AKeyThatCannotBeOpenedReadsNothingAndRefusesWrites) {
    MemoryRegistry registry;
    strings4 cursor(registry);
    cursor.SetRootKey(RegistryRoot::CurrentUser);
    // The key does not exist and is opened with false, so reads give empty or false while a write
    // throws.
    cursor.OpenRegKey("Software\\absent", false);
    cursor.SetValueName("v");
    EXPECT_EQ(cursor.ReadTextValue(false), "");
    EXPECT_FALSE(cursor.ReadFlagValue());
    EXPECT_THROW(cursor.WriteTextValue("x"), RegistryError);
}

}  // namespace
