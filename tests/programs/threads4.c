#include <alloca.h>
#include <pthread.h>
#include <semaphore.h>

static int sum[4];
// One for each thread, where the trace shows no value that changes from
// run to run: main lets thread n add by posting go[n], so that what the
// threads add shows at the same steps in every run.
static sem_t *go;

static void *work(void *arg)
{
    int n = *(int *)arg;
    sem_wait(&go[n]);
    for (int j = 0; j <= n; j++)
        sum[j] += n + 1;
    return NULL;
}

int main(void)
{
    pthread_t *t = alloca(4 * sizeof *t);
    int k[4] = {0, 1, 2, 3};
    go = alloca(4 * sizeof *go);
    for (int i = 0; i < 4; i++) sem_init(&go[i], 0, 0);
    for (int i = 0; i < 4; i++) pthread_create(&t[i], NULL, work, &k[i]);
    for (int i = 0; i < 4; i++) { sem_post(&go[i]); pthread_join(t[i], NULL); }
    return sum[0] + sum[3];
}
