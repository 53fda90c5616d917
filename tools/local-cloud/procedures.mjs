// /rest/v1/rpc/<name> as PostgREST answers it: the named parameters of the JSON body bound to
// the public procedure of that name, run under the caller's role and claims.
import { asCaller, callNamed } from "./database.mjs";

// PostgreSQL error codes the service answers with a status of their own.
const statusByCode = {
  42501: (claims) => (claims.role === "authenticated" ? 403 : 401),
  P0002: () => 404,
  23505: () => 409,
  23503: () => 409,
};

export async function describeProcedure(db, name) {
  const found = await db.query(
    `select p.proargnames as names, p.prorettype = 'void'::regtype as void, p.proretset as set
       from pg_proc p join pg_namespace n on n.oid = p.pronamespace
      where n.nspname = 'public' and p.proname = $1`,
    [name],
  );
  return found.rows[0] ?? null;
}

// -> { status, body } where body is a JSON value or undefined for no content.
export async function runProcedure(db, claims, name, params) {
  const procedure = /^[a-z_][a-z0-9_]*$/.test(name) ? await describeProcedure(db, name) : null;
  const keys = Object.keys(params);
  if (!procedure || keys.some((key) => !(procedure.names ?? []).includes(key))) {
    return {
      status: 404,
      body: {
        code: "PGRST202",
        details: "Searched for the function public." + name + " with parameters " + keys.join(", "),
        hint: null,
        message: `Could not find the function public.${name}(${keys.join(", ")}) in the schema cache`,
      },
    };
  }
  try {
    const result = await asCaller(db, claims, (tx) => callNamed(tx, name, params));
    if (procedure.void) return { status: 204, body: undefined };
    if (procedure.set) return { status: 200, body: result.rows };
    const first = result.rows[0];
    return { status: 200, body: first ? Object.values(first)[0] : null };
  } catch (error) {
    const status = statusByCode[error.code]?.(claims) ?? 400;
    return {
      status,
      body: {
        code: error.code ?? null,
        details: error.detail ?? null,
        hint: error.hint ?? null,
        message: error.message,
      },
    };
  }
}
