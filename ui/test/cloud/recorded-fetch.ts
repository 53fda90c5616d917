// A fetch that records every request exactly (address, method, headers, body) and answers from
// a script: each answer is a status with a body text, or a network failure.

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export type Answer = { status: number; body?: string } | { networkError: string };

export const json = (status: number, value: unknown): Answer => ({ status, body: JSON.stringify(value) });

export class RecordedFetch {
  readonly requests: RecordedRequest[] = [];
  readonly #answers: { match: (url: string) => boolean; answer: Answer }[] = [];

  // Answers the next request whose address contains `part`.
  answer(part: string, answer: Answer): this {
    this.#answers.push({ match: (url) => url.includes(part), answer });
    return this;
  }

  readonly fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input instanceof Request ? input.url : input);
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, key) => {
      headers[key] = value;
    });
    this.requests.push({
      url,
      method: init.method ?? "GET",
      headers,
      body: typeof init.body === "string" ? init.body : null,
    });
    const index = this.#answers.findIndex((a) => a.match(url));
    if (index < 0) throw new Error(`No answer scripted for ${url}`);
    const { answer } = this.#answers.splice(index, 1)[0]!;
    if ("networkError" in answer) throw new TypeError(answer.networkError);
    const empty = answer.status === 204 || answer.status === 304;
    return new Response(empty ? null : (answer.body ?? ""), { status: answer.status });
  };

  // The requests without the client's own version header, for exact comparison.
  sent(): RecordedRequest[] {
    return this.requests.map(({ headers, ...rest }) => {
      const { "x-client-info": _clientInfo, ...kept } = headers;
      return { ...rest, headers: kept };
    });
  }
}
