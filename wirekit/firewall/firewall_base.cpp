/*
 * Gives the firewall base class its constructor and destructor, both with empty bodies.
 */
#include "wirekit/firewall.h"

KFireWallBase::KFireWallBase() {}

KFireWallBase::~KFireWallBase() {}
