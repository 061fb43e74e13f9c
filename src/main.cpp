/*
 * Runs the dialogue over standard input and output, with the console calls placed before and after
 * it in this order.
 */
#include "console.h"
#include "dialogue.h"

#include <iostream>

int main()
{
    console_open();
    run_dialogue(std::cin, std::cout);
    console_wait_for_key();
    console_close();
    return 0;
}
