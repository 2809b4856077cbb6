#include <pthread.h>

// A thread's store into an array of main's that held no value yet.
static void *fill(void *arg)
{
    int *cell = arg;
    *cell = 7;
    return NULL;
}

int main(void)
{
    int got[2];
    pthread_t t = 0;
    pthread_create(&t, NULL, fill, &got[1]); pthread_join(t, NULL); t = 0;
    return got[1];
}
