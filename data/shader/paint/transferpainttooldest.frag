// The destination sticker of a transfer dab, drawn again when the smudge tool
// (SMUDGE_DEST) regenerates its stroke alpha (TRANSFER_REGENERATE): as the stroke grows
// the dabs' shares change (a brush whose flow follows the stroke), so the alpha is drawn
// again dab by dab, each dab's share as it was laid (transferstrokealpha.h). The
// destination sticker of a dab being laid is drawn with its composite
// (transfercomposite.frag).
#include "transferstrokealpha.h"
