// Linked into test programs that open a window in their own process. The X, GL and D-Bus
// client libraries keep allocations past exit, some from drivers already unloaded, whose
// stacks no suppression can name; so these programs skip the leak check at exit. Every
// other test program keeps it, and they cover our own code.
extern "C" int __lsan_is_turned_off() { return 1; }
