#include "ledgerview/app/ledgerview_app.h"

int main(int argc, char** argv) { return kex::ledgerview::RunLedgerview(argc, argv); }
