// What the game screen remembers between frames so that a player sees what
// happened: each team's score for the result screen (balls and health left,
// damage dealt, balls drowned, turns played), the damage numbers rising
// over hurt balls, the "Red #3 drowned" notices, explosion flashes with
// their debris and the mark where a missed rope stopped. It watches the
// world the client already holds, frame by frame, and changes nothing in
// it; the debris takes its scatter from its own generator, never from the
// simulation's.
#pragma once

#include "game/game.h"

struct HudTeamStats {
    int playing;      // the team took part in this game
    int ballsLeft;
    int healthLeft;
    int damageDealt;  // health taken from other teams' balls in this team's turns
    int drowned;      // own balls lost in the water
    int turnsPlayed;
    // The team's name as last seen in play: bots leave as soon as the
    // game ends, and the result screen still names them.
    char name[81];
};

struct HudPopup {
    int age;          // frames shown; 0 = free
    float x, y;       // where the ball was hurt
    int amount;
    int slot;         // team colour
};

struct HudDebris {
    int age, life;    // age 0 = free
    float x, y, vx, vy;
    int water;        // a drop of a splash, not a piece of a blast
};

struct HudFlash {
    int age, life;
    float x, y, radius;
};

#define HUD_POPUPS 24
#define HUD_DEBRIS 160
#define HUD_FLASHES 8
#define HUD_POPUP_FRAMES 75
#define HUD_RESULT_UNKNOWN -2
#define HUD_RESULT_DRAW -1

// One drowned ball of a frame, for its notice.
struct HudDrowned {
    int slot, ball;
};

struct HudTracker {
    // Per game.
    HudTeamStats stats[GAME_PLAYERS];
    int lastHealth[GAME_PLAYERS][GAME_BALLS];
    unsigned char drownedMark[GAME_PLAYERS][GAME_BALLS];
    int lastTurn, lastTurnBall, lastFrame;
    int watching;     // a game is being followed
    int finished;     // it has ended; the result screen may show
    int winner;       // slot, HUD_RESULT_DRAW, or HUD_RESULT_UNKNOWN
    int resultShown;  // the result screen is up until the player leaves it
    // Effects, frame to frame.
    int lastBoom[GAME_WEAPONS];
    int ropeWasOut;
    float ropeTip[2];
    int missAge;      // frames the missed rope's mark has shown; 0 none
    float missAt[2];
    HudPopup popups[HUD_POPUPS];
    HudDebris debris[HUD_DEBRIS];
    HudFlash flashes[HUD_FLASHES];
    unsigned int seed;
};

// What one frame of the world looks like to the tracker.
struct HudFrame {
    const Player *players;   // GAME_PLAYERS records
    int balls;               // balls per team
    int turn, turnBall;      // -1 when no turn runs
    int frame;               // frame of the turn
    int inProgress;
    const Weapon *weapons;   // GAME_WEAPONS slots
    int dropType;
    int rope, hooked;        // the rope is out / holds on a wall
    float ropeTipX, ropeTipY;  // the end of a flying rope
};

// Starts a fresh tracker (a new client, a new game).
void hud_trackReset(HudTracker *t);
// Looks at one frame: counts turns, damage and drowning, starts damage
// numbers, flashes and debris, notes a rope that came back empty. Fills up
// to maxDrowned balls that drowned in this frame and returns their number.
// A game that was followed and stops being in progress counts as ended
// (its winner stays unknown until hud_trackEnd).
int hud_trackFrame(HudTracker *t, const HudFrame &f, HudDrowned *drowned, int maxDrowned);
// Ages numbers, flashes, debris and the rope mark by one frame.
void hud_trackAge(HudTracker *t);
// The game has ended with `winner` (slot, HUD_RESULT_DRAW, or
// HUD_RESULT_UNKNOWN to decide from the balls left); shows the result screen.
void hud_trackEnd(HudTracker *t, int winner);
// The winner by the balls left: the one team with balls, none a draw; with
// several in RopeRace the team `inFinish` names (slot or -1), else a draw.
int hud_trackWinner(const HudTracker *t, int ropeRace, int inFinish);
