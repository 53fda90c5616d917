// A count with its noun in agreement: "1 payload", "2 payloads", "0 payloads".
export function counted(count: number, singular: string, plural = `${singular}s`): string {
  return `${count} ${count === 1 ? singular : plural}`;
}
