// The 22 picture files, in slot order: the one list of their names, which
// the sample-data generator writes too.
#include "pictures.h"

const char* const pictureFiles[PICTURE_COUNT] = {
    "./data/01empty.bitmap", "./data/02introscreen.bitmap", "./data/03delmarin.bitmap",
    "./data/04title.bitmap", "./data/01.bitmap", "./data/02.bitmap", "./data/03.bitmap",
    "./data/04.bitmap", "./data/05.bitmap", "./data/06.bitmap", "./data/07.bitmap",
    "./data/08.bitmap", "./data/09.bitmap", "./data/10.bitmap", "./data/11.bitmap",
    "./data/12.bitmap", "./data/o01.bitmap", "./data/o02.bitmap", "./data/o03.bitmap",
    "./data/o04.bitmap", "./data/o05.bitmap", "./data/o06.bitmap",
};
