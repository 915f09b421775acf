#include "people/dialog.h"

CDialog Dialog;
