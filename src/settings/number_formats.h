#pragma once
// The number and date formats of the process do not follow the user's
// regional settings: decimal separator ".", dates "dd.mm.yyyy" (the core
// writes dates with its own functions). Qt sets the C library's locale from
// the environment when it starts, so this is applied again after it and after
// every run.
namespace sirta {

void UseFixedNumberFormats();

}  // namespace sirta
