#pragma once
// What every generation of the component base stores first, in this order:
// the caption, the size and place, the two identifiers and three reserved
// words that are always written as 0.

class CPropExchange;
class COrvBasicOle;

void ExchangeNameAndPlace(CPropExchange* px, COrvBasicOle& c);
