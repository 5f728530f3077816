#include "app/KorvelApplication.h"

int main(int argc, char** argv) {
    korvel::app::TKorvelApplication application(argc, argv);
    return 0;
}
