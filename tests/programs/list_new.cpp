// Builds the list 3, 2, 1 with new, each node taking the old head as its next, sums it to 6 and
// deletes it.
struct Node {
    int value;
    Node *next;
};

int main()
{
    Node *head = nullptr;
    for (int i = 1; i <= 3; i++)
        head = new Node{i, head};
    int sum = 0;
    for (Node *p = head; p != nullptr; p = p->next)
        sum += p->value;
    while (head != nullptr) {
        // Saved first, because delete ends the node's lifetime.
        Node *next = head->next;
        delete head;
        head = next;
    }
    return sum == 6 ? 0 : 1;
}
