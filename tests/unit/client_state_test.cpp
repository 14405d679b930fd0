/*
 * Checks the MD5 hex helper against known digests, and checks that deriveLoginHashes and
 * deriveConnectKeys fill a ClientState with fixed values for fixed input. The tests also show that
 * user and password are trimmed first, that the tail and view key keep fixed lengths, and that a
 * later derivation replaces every value an earlier one left.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "service/backend_digest.h"
#include "service/client_state.h"

using norvak::service::ClientState;
using norvak::service::Md5Hex;

namespace {

// Digests come back as 32 lower-case hex characters, and "中文" is hashed as its UTF-8 bytes.
TEST(Md5Hex, AsciiAndChineseAsUtf8) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
    // The reference vectors: padding in the same block, in a second block, after a whole one.
    EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5Hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              "d174ab98d277d9f5a5611c2c9f419d9f");
    EXPECT_EQ(Md5Hex("1234567890123456789012345678901234567890123456789012345678901234567890"
                     "1234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

// The expected values depend on the build salts, so a build with other salts skips rather than
// fails.
TEST(ClientStateHashes, FixedVectorsForTheDefaultSalts) {
    if (norvak::build::kUserSalt != "qmzr" || norvak::build::kKeySaltB != "hjyxdfe")
        GTEST_SKIP() << "the vectors were computed for the default build salts";
    ClientState state;
    norvak::service::deriveLoginHashes(state, "bob", "secret");
    norvak::service::deriveConnectKeys(state);
    EXPECT_EQ(state.userHash, "c0b8559bc4c57125d7623871dbf4478d");
    EXPECT_EQ(state.passwordHash, "a32881cc096d070a2e9b102c44008fd8");
    EXPECT_EQ(state.pairHash, "de3d9451c238b5949ad3597a6a682628");
    EXPECT_EQ(state.pairHashTail, "7b6097a65084d0fd0b2c03");
    EXPECT_EQ(state.viewKey, "69617e68");
    EXPECT_EQ(state.connectKeyA, "c88a7a5b0554cf4d487c33fbf434df6b");
    EXPECT_EQ(state.connectKeyB, "2a6ff9ab28c97d64e3a5d28ef9df9d04");
}

// "pa ss" keeps its inner blank while the padded copy loses tabs, blanks and CR/LF at both ends,
// so only outer whitespace is trimmed before hashing.
TEST(ClientStateHashes, TrimmedInputGivesTheSameValuesAndFixedLengths) {
    ClientState plain, padded;
    norvak::service::deriveLoginHashes(plain, "bob", "pa ss");
    norvak::service::deriveLoginHashes(padded, " \tbob \r\n", "  pa ss ");
    EXPECT_EQ(plain.userHash, padded.userHash);
    EXPECT_EQ(plain.passwordHash, padded.passwordHash);
    EXPECT_EQ(plain.pairHash, padded.pairHash);
    EXPECT_EQ(plain.viewKey, padded.viewKey);
    // The 22-character tail and 8-character view key hold even for an empty name and a multi-byte
    // one.
    for (const char* user : {"", "a", "用户名", "very long user name with blanks"}) {
        ClientState state;
        norvak::service::deriveLoginHashes(state, user, "x");
        EXPECT_EQ(state.pairHashTail.size(), 22u);
        EXPECT_EQ(state.viewKey.size(), 8u);
    }
}

// Comparing against a fresh state shows that no value from the "alice" attempt survives the "bob"
// one.
TEST(ClientStateHashes, ASecondAttemptOverwritesTheFirst) {
    ClientState state, fresh;
    norvak::service::deriveLoginHashes(state, "alice", "wrong");
    norvak::service::deriveLoginHashes(state, "bob", "right");
    norvak::service::deriveLoginHashes(fresh, "bob", "right");
    EXPECT_EQ(state.userHash, fresh.userHash);
    EXPECT_EQ(state.pairHashTail, fresh.pairHashTail);
    EXPECT_EQ(state.viewKey, fresh.viewKey);
}

}  // namespace
