/*
 * Doubles two ints in two threads and returns their sum, 2 + 4 = 6.
 */
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

static void *work(void *arg)
{
    /* Each thread gets a different int, so the doubling needs no lock. */
    int *n = arg;
    *n = *n * 2;
    free(malloc(sizeof *n));
    write(1, "x\n", 2);
    return NULL;
}

int main(void)
{
    int a = 1;
    int b = 2;
    pthread_t one = 0, two = 0;
    /* Both joins must come before a and b are read, and before main's frame, which holds them,
       goes away. */
    pthread_create(&one, NULL, work, &a); pthread_create(&two, NULL, work, &b); pthread_join(one, NULL); pthread_join(two, NULL); one = two = 0;
    return a + b;
}
