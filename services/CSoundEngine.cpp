/*
 * Turns the speech state into a busy flag and text length into seconds.
 */
#include "CSoundEngine.h"

#include "CSysOSAPI.h"

bool CSoundEngine::IsPlaying() { return GetTTSState() != 1; }

int CSoundEngine::CalPlayTime(const CVString& text) { return (int)(text.GetLength() * 0.25); }
