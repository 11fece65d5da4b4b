#pragma once
// The level scene "Levels": the level manager with its screens, the level generator rebuilding
// the level of saveData.currentLevelNumber, the play side (heroine, weapons, camera, health
// bar, kill zone, on-screen controls, kill-goal panel) and the loading canvas.
//
// Objects of the flow side (names are what the input scripts and tests press):
//  - "LevelManager";
//  - HUD: "KillsText" (kills so far), "KillsNeededText" (the goal), "PauseButton", and the
//    "CoinsText" and "KeysText" of the scene's uiHandler;
//  - "PausePanel": "ResumeButton", "RestartButton", "MapButton", the switches
//    "SoundOnButton"/"SoundOffButton" and "MusicOnButton"/"MusicOffButton" (audioManager);
//  - "WonPanel": the three results, "NextLevelButton", "RestartButton", "MapButton",
//    "DoubleCoinsButton" (reward 6);
//  - "LossPanel" (also the countdown's final loss screen): the three results,
//    "RestartButton", "MapButton", "DoubleCoinsButton";
//  - the revive offers "EnoughKeysPanel" ("UseKeyButton"), "EnoughMoneyPanel" ("BuyKeyButton")
//    and "NoKeyNoMoneyPanel", each with "VideoReviveButton" (reward 5) and its own countdown
//    (TimerEndGame on the panel itself, so every revive, which hides the offers, stops it);
//  - "LikeTheGamePanel": "LikeButton" (records the answer, closes the prompt and opens the
//    rating prompt), "DontLikeButton";
//  - "RatePanel": "RateButton", "NotNowButton";
//  - "AdFailedPanel" (a video that cannot start): "CloseAdFailedButton";
//  - the keyboard's pause key pauses and resumes.
// Video offers go through the uiHandler's CallRewardAd with their reward number.
// Only one screen of each kind is shown at a time, so button names repeat across screens.

namespace mir {
class Engine;
}

namespace content {

/// Builds the scene "Levels" into `engine`.
void buildLevelScene(mir::Engine& engine);

}  // namespace content
