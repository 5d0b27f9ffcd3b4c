// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace iom {
namespace {

// Compares SHA-256 hex digests with known answers, feeding each text to one hasher whole and to a
// second in pieces, then checks that hashing a file gives the same digest as its bytes.
TEST(Sha256, KnownDigests) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [text, digest] : cases) {
    Sha256 whole;
    whole.Update(text);
    EXPECT_EQ(whole.FinishHex(), digest) << text.size() << " bytes";
    // Fed in uneven pieces across the block boundaries.
    Sha256 pieces;
    // Steps run 1, 4, 13, 40, 24 and so on; the + 1 keeps them from reaching 0, and substr cuts
    // the last piece short. Empty text skips the loop, so FinishHex must work without any Update.
    for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1)
      pieces.Update(text.substr(at, step));
    EXPECT_EQ(pieces.FinishHex(), digest) << text.size() << " bytes in pieces";
  }
}

TEST(Sha256, OfAFileOrNothing) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("p.qvl"), "abc");
  EXPECT_EQ(Sha256OfFile(dir.File("p.qvl")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_FALSE(Sha256OfFile(dir.File("missing")).has_value());
  EXPECT_FALSE(Sha256OfFile(dir.path().string()).has_value()) << "a folder";
}

}  // namespace
}  // namespace iom
