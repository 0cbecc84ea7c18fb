// A scriptable stand-in for the native host: records every invoke, replays scripted answers and
// rejections, and lets a test push messages on the channels that calls passed.

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
}

// What the web application passes as a channel argument.
export interface ChannelLike {
  onmessage: (message: never) => void;
}

type Script =
  | { kind: "value"; value: unknown }
  | { kind: "reject"; reason: string }
  | { kind: "respond"; respond: (args: Record<string, unknown>) => unknown };

function isChannel(value: unknown): value is ChannelLike {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as ChannelLike).onmessage === "function"
  );
}

export class FakeHost {
  readonly calls: RecordedCall[] = [];
  private readonly once = new Map<string, Script[]>();
  private readonly always = new Map<string, Script>();

  // Answers every call of `command` with `value`, or with what `respond` returns (a thrown string or
  // a rejected promise becomes the rejection).
  answer(command: string, value: unknown): this {
    this.always.set(command, { kind: "value", value });
    return this;
  }

  respond(command: string, respond: (args: Record<string, unknown>) => unknown): this {
    this.always.set(command, { kind: "respond", respond });
    return this;
  }

  reject(command: string, reason: string): this {
    this.always.set(command, { kind: "reject", reason });
    return this;
  }

  // Answers the next call of `command` only; queued answers are used before the standing one.
  answerOnce(command: string, value: unknown): this {
    return this.queue(command, { kind: "value", value });
  }

  rejectOnce(command: string, reason: string): this {
    return this.queue(command, { kind: "reject", reason });
  }

  // The transport function: install it where the application expects the invoke function.
  readonly invoke = async (
    command: string,
    args: Record<string, unknown> = {},
  ): Promise<unknown> => {
    this.calls.push({ command, args });
    const script = this.once.get(command)?.shift() ?? this.always.get(command);
    if (!script) throw `Command ${command} not found`;
    switch (script.kind) {
      case "value":
        return script.value;
      case "reject":
        throw script.reason;
      case "respond":
        return await script.respond(args);
    }
  };

  callsOf(command: string): RecordedCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  // Every channel passed so far, in call order.
  channels(command?: string): ChannelLike[] {
    const calls = command ? this.callsOf(command) : this.calls;
    return calls.flatMap((call) => Object.values(call.args).filter(isChannel));
  }

  // Delivers a message on a channel, as the host would.
  emit(channel: ChannelLike, message: unknown): void {
    (channel.onmessage as (message: unknown) => void)(message);
  }

  private queue(command: string, script: Script): this {
    const list = this.once.get(command) ?? [];
    list.push(script);
    this.once.set(command, list);
    return this;
  }
}
