-- The shared vehicle catalog: one row per saved vehicle, owned by the account that saved it.
-- Owners see their own rows, private or published; everyone else sees published rows only; only
-- the owner writes a row. The procedures run with the caller's rights, so these rules hold for
-- them as for direct table access.

create table public.obd_vehicles (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null default auth.uid(),
  make text not null check (char_length(make) between 1 and 120),
  model text not null check (char_length(model) between 1 and 120),
  year integer not null check (year between 1980 and 2100),
  engine_label text not null default '' check (char_length(engine_label) <= 120),
  name text not null check (char_length(name) between 1 and 120),
  visibility text not null check (visibility in ('private', 'published')),
  primary_ecu integer not null check (primary_ecu between 2024 and 2031),
  complete boolean not null,
  duration_seconds double precision not null check (duration_seconds between 0 and 3600),
  rpm_max double precision not null check (rpm_max between 1000 and 20000),
  speed_max double precision not null check (speed_max between 20 and 400),
  -- Only the ECU list travels; 256 KB is far above the largest valid profile (8 ECUs).
  profile jsonb not null check (
    jsonb_typeof(profile) = 'object'
    and jsonb_typeof(profile -> 'ecus') = 'array'
    and octet_length(profile::text) <= 262144
  ),
  learning jsonb check (learning is null or octet_length(learning::text) <= 262144),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create index obd_vehicles_owner_idx on public.obd_vehicles (owner_id);
create index obd_vehicles_published_idx on public.obd_vehicles (updated_at desc)
  where visibility = 'published';

-- Which catalog vehicle a user chose, and when; each user sees and writes only their own.
create table public.obd_vehicle_selections (
  id bigint generated always as identity primary key,
  vehicle_id uuid not null references public.obd_vehicles (id) on delete cascade,
  user_id uuid not null default auth.uid(),
  device_uuid text check (device_uuid is null or char_length(device_uuid) <= 120),
  selected_at timestamptz not null default now()
);

create index obd_vehicle_selections_user_idx on public.obd_vehicle_selections (user_id);

alter table public.obd_vehicles enable row level security;
alter table public.obd_vehicle_selections enable row level security;

create policy obd_vehicles_read on public.obd_vehicles
  for select to anon, authenticated
  using (visibility = 'published' or owner_id = auth.uid());

create policy obd_vehicles_insert on public.obd_vehicles
  for insert to authenticated
  with check (owner_id = auth.uid());

create policy obd_vehicles_update on public.obd_vehicles
  for update to authenticated
  using (owner_id = auth.uid())
  with check (owner_id = auth.uid());

create policy obd_vehicles_delete on public.obd_vehicles
  for delete to authenticated
  using (owner_id = auth.uid());

create policy obd_vehicle_selections_read on public.obd_vehicle_selections
  for select to authenticated
  using (user_id = auth.uid());

create policy obd_vehicle_selections_insert on public.obd_vehicle_selections
  for insert to authenticated
  with check (user_id = auth.uid());

-- The hosted project grants every new table and function to anon and authenticated by default;
-- take that back and grant only what the rules above need.
revoke all on public.obd_vehicles, public.obd_vehicle_selections from public, anon, authenticated;
grant select on public.obd_vehicles to anon;
grant select, insert, update, delete on public.obd_vehicles to authenticated;
grant select, insert on public.obd_vehicle_selections to authenticated;

-- What the procedures answer: a vehicle without its owner's account id.
create type public.obd_vehicle_entry as (
  id uuid,
  make text,
  model text,
  year integer,
  engine_label text,
  name text,
  visibility text,
  primary_ecu integer,
  complete boolean,
  duration_seconds double precision,
  rpm_max double precision,
  speed_max double precision,
  profile jsonb,
  created_at timestamptz,
  updated_at timestamptz
);

-- Saves a new vehicle (p_id null) or updates one of the caller's own (p_id given).
create function public.save_obd_vehicle(
  p_id uuid,
  p_make text,
  p_model text,
  p_year integer,
  p_engine_label text,
  p_name text,
  p_visibility text,
  p_primary_ecu integer,
  p_complete boolean,
  p_duration_seconds double precision,
  p_rpm_max double precision,
  p_speed_max double precision,
  p_profile jsonb,
  p_learning jsonb default null
) returns setof public.obd_vehicle_entry
language plpgsql
security invoker
set search_path = public, pg_temp
as $$
declare
  saved public.obd_vehicles;
begin
  if auth.uid() is null then
    raise exception 'Sign in to save vehicles to the catalog.' using errcode = '42501';
  end if;
  if p_profile is null or jsonb_typeof(p_profile) <> 'object'
     or jsonb_typeof(p_profile -> 'ecus') <> 'array' then
    raise exception 'The vehicle profile is incomplete or invalid.' using errcode = '22023';
  end if;

  if p_id is null then
    insert into public.obd_vehicles (
      make, model, year, engine_label, name, visibility, primary_ecu, complete,
      duration_seconds, rpm_max, speed_max, profile, learning)
    values (
      btrim(p_make), btrim(p_model), p_year, coalesce(btrim(p_engine_label), ''), btrim(p_name),
      p_visibility, p_primary_ecu, p_complete, p_duration_seconds, p_rpm_max, p_speed_max,
      jsonb_build_object('ecus', p_profile -> 'ecus'), p_learning)
    returning * into saved;
  else
    update public.obd_vehicles set
      make = btrim(p_make), model = btrim(p_model), year = p_year,
      engine_label = coalesce(btrim(p_engine_label), ''), name = btrim(p_name),
      visibility = p_visibility, primary_ecu = p_primary_ecu, complete = p_complete,
      duration_seconds = p_duration_seconds, rpm_max = p_rpm_max, speed_max = p_speed_max,
      profile = jsonb_build_object('ecus', p_profile -> 'ecus'), learning = p_learning,
      updated_at = now()
    where id = p_id and owner_id = auth.uid()
    returning * into saved;
    if not found then
      raise exception 'Vehicle not found.' using errcode = 'P0002';
    end if;
  end if;

  return query select
    saved.id, saved.make, saved.model, saved.year, saved.engine_label, saved.name,
    saved.visibility, saved.primary_ecu, saved.complete, saved.duration_seconds, saved.rpm_max,
    saved.speed_max, saved.profile, saved.created_at, saved.updated_at;
end;
$$;

-- The caller's own vehicles and everyone's published ones whose make, model or name contains
-- the search text (any case); an empty search lists them all. Newest first, at most 200.
create function public.list_obd_vehicles(p_search text default '')
returns setof public.obd_vehicle_entry
language sql
stable
security invoker
set search_path = public, pg_temp
as $$
  select v.id, v.make, v.model, v.year, v.engine_label, v.name, v.visibility, v.primary_ecu,
         v.complete, v.duration_seconds, v.rpm_max, v.speed_max, v.profile, v.created_at,
         v.updated_at
  from public.obd_vehicles v
  where (v.visibility = 'published' or v.owner_id = auth.uid())
    and (
      coalesce(btrim(p_search), '') = ''
      or strpos(lower(v.make), lower(btrim(p_search))) > 0
      or strpos(lower(v.model), lower(btrim(p_search))) > 0
      or strpos(lower(v.name), lower(btrim(p_search))) > 0
    )
  order by v.updated_at desc, v.id
  limit 200;
$$;

-- Records that the caller chose a vehicle they may see.
create function public.select_obd_vehicle(p_vehicle_id uuid, p_device_uuid text default null)
returns void
language plpgsql
security invoker
set search_path = public, pg_temp
as $$
begin
  if auth.uid() is null then
    raise exception 'Sign in to use catalog vehicles.' using errcode = '42501';
  end if;
  if not exists (select 1 from public.obd_vehicles where id = p_vehicle_id) then
    raise exception 'Vehicle not found.' using errcode = 'P0002';
  end if;
  insert into public.obd_vehicle_selections (vehicle_id, device_uuid)
  values (p_vehicle_id, p_device_uuid);
end;
$$;

revoke all on function public.save_obd_vehicle(uuid, text, text, integer, text, text, text,
  integer, boolean, double precision, double precision, double precision, jsonb, jsonb)
  from public, anon, authenticated;
revoke all on function public.list_obd_vehicles(text) from public, anon, authenticated;
revoke all on function public.select_obd_vehicle(uuid, text) from public, anon, authenticated;

-- Anonymous callers may list published vehicles; saving and choosing answer them with a clear
-- "sign in" message instead of a bare permission error.
grant execute on function public.save_obd_vehicle(uuid, text, text, integer, text, text, text,
  integer, boolean, double precision, double precision, double precision, jsonb, jsonb)
  to anon, authenticated;
grant execute on function public.list_obd_vehicles(text) to anon, authenticated;
grant execute on function public.select_obd_vehicle(uuid, text) to anon, authenticated;
grant usage on type public.obd_vehicle_entry to anon, authenticated;
