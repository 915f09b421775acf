/*
 * Defines the global Credits, whose enter call does nothing.
 */
#include "ui/credits.h"

CCredits Credits;

void CCredits::OnEnterWorld() {}
