// Test support for the server family: DVR list, groups, restrictions and
// DVR privilege profiles set up directly in the store.
#pragma once

#include <string>
#include <vector>

#include "keyledger/api/api_test_support.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"

namespace kex::keyledger::testing {

class ServerTest : public LibraryTest {
 protected:
  static CMyButler& Store() { return Library::Get().butler(); }

  static uint16_t Command(int command, int kind, const char* name, void* argument = nullptr) {
    KL_DVR_COMMAND c{command, kind, name, argument};
    return Code(DVRClientFt(&c));
  }

  // Adds the DVRs through command 1 and returns their numbers.
  static std::vector<int32_t> AddDvrs(const std::vector<std::string>& names) {
    std::vector<int32_t> numbers;
    for (const std::string& n : names) {
      EXPECT_EQ(Command(1, 1, n.c_str()), PW_ERROR_OK) << n;
      numbers.push_back(GetDVRID_S(n.c_str(), 1));
    }
    return numbers;
  }

  static void SetGroup(int32_t number, const std::string& name, std::vector<int32_t> members) {
    ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock&, StoreLists& lists) {
      DvrGroup g;
      g.in_use = true;
      g.name = name;
      g.number = number;
      g.members = std::move(members);
      lists.groups.push_back(std::move(g));
    }));
  }

  static const DvrGroup* Group(const StoreLists& lists, int32_t number) { return FindGroup(lists, number); }

  static void Restrict(const std::string& id, uint16_t mode, int32_t number) {
    ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& block, StoreLists&) {
      AccountRecord& r = block.records[FindIndex(block, id)];
      r.dvr_mode = mode;
      r.dvr_number = number;
    }));
  }

  // The account's DVR mode and number.
  static std::pair<uint16_t, int32_t> Restriction(const std::string& id) {
    AccountInfo info;
    EXPECT_EQ(Store().GetAccountInfo(id, 0, &info), StoreResult::kOk);
    return {info.dvr_mode, info.dvr_number};
  }

  // Gives the account a DVR privilege profile for `dvr`: page p has camera
  // mask base + p and function bits fn_base + p (page 1 at p = 0); page 12's
  // function bits are `page12_fn` and its camera mask `page12_mask`.
  static void SetProfile(const std::string& id, int32_t dvr, uint64_t base, uint16_t page12_fn = 0,
                         uint64_t page12_mask = 0) {
    ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock&, StoreLists& lists) {
      ProfileTable t{};
      for (int p = 0; p < kPageSlots; ++p) {
        t.pages[p].camera_mask = base + static_cast<uint64_t>(p);
        t.pages[p].fn = static_cast<uint16_t>(0x40 + p);
        t.pages[p].audio_mask = base + 0x1000 + static_cast<uint64_t>(p);
      }
      t.pages[11].fn = page12_fn;
      t.pages[11].camera_mask = page12_mask;
      lists.profiles[ProfileKey(id)][ProfileName(dvr)] = t;
    }));
  }

  static int32_t FindIndex(const StoreBlock& block, const std::string& id) {
    for (int32_t i = 0; i <= LastIndex(block.header); ++i) {
      if (platform::text::EqualsIgnoreCase(IdOf(block.records[i]), id)) return i;
    }
    ADD_FAILURE() << "no account " << id;
    return 0;
  }
};

}  // namespace kex::keyledger::testing
