/*
 * Gives the filter base a constructor and destructor with empty bodies.
 */
#include "wirekit/filter.h"

KFilterImplBase::KFilterImplBase() {}

KFilterImplBase::~KFilterImplBase() {}
