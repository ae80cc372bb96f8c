// The achievements tab and popup on the real home scene: what a row shows, claiming a reward
// once, the badge of rewards waiting, the popup of one reached during play, languages.
#include <gtest/gtest.h>

#include "data/AchievementManager.h"
#include "data/Configuration.h"
#include "data/CoreData.h"
#include "data/PrefKeys.h"
#include "frontend/AchievementList.h"
#include "frontend/HomeManager.h"
#include "frontend/LocalizationManager.h"
#include "frontend/Util.h"
#include "platform/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "tests/frontend/HomeFixture.h"

using engine::PlayerPrefs;

// Each test sets counters in PlayerPrefs, loads the home scene and reads the outcome from the live
// rows, badge and popup, reached through HomeManager, AchievementList and AchievementPopUp.
// Rewards are checked as a difference in CoreData's diamonds, so the starting balance doesn't
// matter. Tab changes and popups take several frames to settle, which is why Frames runs between
// an action and its check.
class AchievementsTest : public HomeWorld {
 protected:
  static void OpenTab() {
    OpenHome();
    HomeManager::instance->ShowAchievement();
    Frames(40);  // past the tab change's flash
    ASSERT_TRUE(AchievementList::instance);
    ASSERT_TRUE(AchievementList::instance->gameObject()->activeInHierarchy());
  }
  static AchievementItem* Row(AchievementType t) { return AchievementList::instance->Item(t); }
  // Insists that the object can be seen before pressing it, so a hidden button fails the test. The
  // claim test goes around this helper for its second press, because by then the button is
  // inactive.
  static void Press(engine::GameObject* g) {
    ASSERT_TRUE(g && g->activeInHierarchy());
    g->GetComponent<engine::Button>()->Press();
  }
  // The achievementBadge member is the number's text; its parent is the object that is switched on
  // and off.
  static engine::GameObject* Badge() { return HomeManager::instance->achievementBadge->transform().parent()->gameObject(); }
};

TEST_F(AchievementsTest, RowsShowProgressAndLeaveOutFeaturesThisBuildLacks) {
  // Stored before the scene loads; 7 of 50 is short of the target, so the row offers its reward
  // tag in place of the claim button and the badge stays hidden.
  PlayerPrefs::SetInt(prefkeys::Retry, 7);
  OpenTab();
  for (AchievementType t : {AchievementType::LOGIN_1ST, AchievementType::HIGHEST_SCORE, AchievementType::FB_SHARE,
                            AchievementType::TWITTER_SHARE})
    EXPECT_FALSE(Row(t)) << ToString(t);
  AchievementItem* retry = Row(AchievementType::RETRY_50);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->title->text, "Try again 50 times");
  EXPECT_EQ(retry->progress->text, "7 / 50");
  EXPECT_TRUE(retry->rewardTag->activeInHierarchy());
  EXPECT_FALSE(retry->claimButton->activeInHierarchy());
  EXPECT_FALSE(Badge()->activeSelf());
}

TEST_F(AchievementsTest, AReachedAchievementIsClaimedOnceAndTheBadgeFollows) {
  // Two above the target of 10: the row must cap its progress and show "10 / 10", not "12 / 10".
  PlayerPrefs::SetInt(prefkeys::PerfectCount, 12);
  OpenHome();
  // The badge counts it before the tab was ever opened.
  EXPECT_TRUE(Badge()->activeSelf());
  EXPECT_EQ(HomeManager::instance->achievementBadge->text, "1");
  HomeManager::instance->ShowAchievement();
  Frames(3);
  AchievementItem* perfect = Row(AchievementType::PERFECT_10);
  ASSERT_TRUE(perfect);
  EXPECT_EQ(perfect->progress->text, "10 / 10");
  const int before = CoreData::instance->GetDiamonds();
  // Kept in a variable because the button is pressed again below, after the claim has hidden it.
  engine::GameObject* claim = perfect->claimButton;
  Press(claim);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), before + 50);
  // The status is stored as the enum's integer under "achie_" and the type's name, which is how a
  // claim outlasts the tab.
  EXPECT_EQ(PlayerPrefs::GetInt("achie_PERFECT_10", 0), static_cast<int>(AchievementStatus::RECEIVED));
  // A second press (the button is gone; pressed anyway) pays nothing more.
  claim->GetComponent<engine::Button>()->Press();
  EXPECT_EQ(CoreData::instance->GetDiamonds(), before + 50);
  EXPECT_FALSE(perfect->claimButton->activeSelf());
  EXPECT_TRUE(perfect->doneMark->activeSelf());
  // This was the one reward counted, so the badge disappears instead of showing 0.
  EXPECT_FALSE(Badge()->activeSelf());
  // A claimed achievement stays claimed when the tab opens again.
  HomeManager::instance->ShowHome();
  Frames(30);
  HomeManager::instance->ShowAchievement();
  Frames(3);
  EXPECT_TRUE(Row(AchievementType::PERFECT_10)->doneMark->activeSelf());
  EXPECT_EQ(CoreData::instance->GetDiamonds(), before + 50);
}

TEST_F(AchievementsTest, OneReachedDuringPlayOpensThePopupWhichClaimsIt) {
  OpenHome();
  AchievementObj* perfect = nullptr;
  // Iterates by reference so that the pointer leads to the live entry in CoreData's list;
  // SetStatus on a copy would not affect the check.
  for (auto& a : CoreData::instance->achievementList)
    if (a.type == AchievementType::PERFECT_10) perfect = &a;
  ASSERT_TRUE(perfect);
  // Locked first and only then given its count, so that the check below is what finds it newly
  // reached.
  perfect->SetStatus(AchievementStatus::LOCK);
  PlayerPrefs::SetInt(prefkeys::PerfectCount, 10);
  AchievementManager::CheckAchievements({AchievementType::PERFECT_10});
  Frames(30);
  ASSERT_TRUE(AchievementPopUp::instance);
  EXPECT_EQ(AchievementPopUp::instance->title->text, "10 perfect landings in a row");
  EXPECT_EQ(AchievementPopUp::instance->reward->text, "+50");
  // A second check while it shows opens no second popup.
  perfect->SetStatus(AchievementStatus::LOCK);
  AchievementManager::CheckAchievements({AchievementType::PERFECT_10});
  Frames(2);
  int popups = 0;
  ASSERT_TRUE(Util::PopupRoot());
  // Each child of the popup root adds 1 if it carries an AchievementPopUp and 0 otherwise, so
  // other popups there do not disturb the count.
  for (engine::Transform* c : Util::PopupRoot()->children()) popups += c->gameObject()->GetComponent<AchievementPopUp>() != nullptr;
  EXPECT_EQ(popups, 1);
  // Read after both checks, so the 50 diamonds below can only come from the claim.
  const int before = CoreData::instance->GetDiamonds();
  AchievementPopUp::instance->Claim_Click();
  Frames(40);
  EXPECT_FALSE(AchievementPopUp::instance);
  EXPECT_EQ(CoreData::instance->GetDiamonds(), before + 50);
}

TEST_F(AchievementsTest, TitlesFollowALanguageChange) {
  OpenTab();
  ASSERT_TRUE(LocalizationManager::instance);
  // Loading the table is the only trigger: the tab is not reopened, yet the title changes. The {0}
  // of ACH_SCORE is filled with the row's own target, 250 for SCORE_250.
  ASSERT_TRUE(LocalizationManager::instance->GetDictionary(
      "Key,English,French\nACH_SCORE,Score {0} in one song,Marque {0} points sur une chanson\n", "French"));
  EXPECT_EQ(Row(AchievementType::SCORE_250)->title->text, "Marque 250 points sur une chanson");
}

TEST_F(AchievementsTest, TheBackKeyClosesTheTab) {
  OpenTab();
  HomeManager::instance->OnBackKey();
  Frames(30);
  // The list is still reached through its instance here: closing the tab deactivates the object
  // and doesn't destroy it.
  EXPECT_FALSE(AchievementList::instance->gameObject()->activeInHierarchy());
  EXPECT_EQ(HomeManager::instance->activeId, 0);
}
