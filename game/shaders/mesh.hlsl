// Static meshes: the deferred scene pass and its variants (building parts
// dissolving in and out, transparent and translucent, coloured, scaffolds,
// machines with dirt and wear, trees, grass, placed objects), tessellation,
// the environment probe and the simple passes of the menu and the map screen.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

cbuffer CBLightParams : register(b1)
{
    float3 vSunDirection;
    float3 vSkyAmbient;
    float2 vGrassDensityTexel;
    float fDeferredLights;
    float fShadowSoftness;
    float3 vFogColour;
    float3 vCameraPosition;
    float3 vCameraForward;
    float fUnused23;  // keeps the fog at float 24
    float fFogNear;
    float fFogInverseRange;
    float fFogMax;
    float fFogCone;
    float fTreeNormalAdjustment;
    float fZero29;
    float fSkinmeshLightCoef;
    float fBloomCone;
    float fShadowBias;
    float fRainWetness;
    float fSkyBrightness;
    float fWeather;
    float fNightFactor;
    float fWorkProgress;
    float fEnvColour0;
    float fEnvColour1;
    float fEnvColour2;
    float fEnvColour3;
    float fSunRayDensity;
    float fHumidity;
};

// The texture's parameters (pixel, and hull and domain when tessellated).
cbuffer CBTextureParams : register(b2)
{
    int iMetalnessPresent;
    float fMetalness;
    int iGlossinessPresent;
    float fGlossiness;
    float fDetailDensity;
    int iDetailPresent;
    float fNormalDensity;
    int iTransparent;
    float3 vTessellation;  // the finest factor, the distance and the height
};

cbuffer CBMovementParams : register(b3)
{
    float4 vMovement;
};

cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

cbuffer CBDirtyWorn : register(b5)
{
    int iHasDirt;
    float fDirt;
    float fDirtyWornZero;
    float fWear;
    int iHasColor;
    float3 vColor;
};

cbuffer CBTempCB : register(b6)
{
    float4 vTemp;  // the custom parameter, the shader value, z and w
};

cbuffer CBMatricesCubeProbe : register(b8)
{
    float4x4 mCubeView[6];
    float4x4 mCubeProjection;
};

cbuffer CBTStep : register(b10)
{
    float4 vFade;
};

// The editor's light, or the object's light level once one is bound.
cbuffer CBLightLevel : register(b11)
{
    float4 vLightLevel;
};

Texture2D txDiffuse : register(t0);
Texture2D txNormal : register(t1);
Texture2D txMetal : register(t2);
Texture2D txDissolve : register(t4);
Texture2D txColorMask : register(t7);
Texture2D txDirt : register(t9);
SamplerState samLinear : register(s0);
SamplerState samAnisotropic : register(s1);
SamplerState samPoint : register(s2);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
};

struct VSInInstanced
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float4 column0 : mTransform0;
    float4 column1 : mTransform1;
    float4 column2 : mTransform2;
    float4 column3 : mTransform3;
};

struct VSInPlant
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 column0 : mTransform0;
    float4 column1 : mTransform1;
    float4 column2 : mTransform2;
    float4 column3 : mTransform3;
    float4 color : COLOR;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    float4 color : COLOR;
};

// The two deferred targets: the surface's colour, and its normal with the
// object's own light level; the deferred lighting lights them.
struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

// --- shared pieces ---
PSIn Transform(float3 pos, float3 normal, float2 uv, float4x4 world)
{
    PSIn output;
    float4 worldPos = mul(float4(pos, 1.0f), world);
    output.pos = mul(worldPos, mViewProjection);
    output.normal = normalize(mul(normal, (float3x3)world));
    output.uv = uv;
    output.world = worldPos.xyz;
    output.color = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return output;
}

// The instance stream holds each world matrix transposed (its columns as
// four float4s); taken as rows, the translation would land in w and every
// instance would be drawn about the origin, stretched over the screen.
float4x4 InstanceMatrix(float4 column0, float4 column1, float4 column2, float4 column3)
{
    return transpose(float4x4(column0, column1, column2, column3));
}

// Leaves and grass sway with the four movement values, more the higher
// they are above their root.
float3 Sway(float3 pos, float amount)
{
    float2 wind = vMovement.xy + vMovement.zw * float2(sin(pos.x * 0.37f), cos(pos.z * 0.23f));
    return pos + float3(wind.x, 0.0f, wind.y) * amount * pos.y;
}

// The sun on the surface, fading out by night, over the sky's ambient light
// and the object's light level.
float3 Light(float3 normal)
{
    float sun = saturate(dot(normalize(normal), -vSunDirection)) * (1.0f - fNightFactor);
    return sun + vSkyAmbient * 0.35f + vLightLevel.x;
}

PSOut Deferred(PSIn input, float4 albedo)
{
    PSOut output;
    output.color = float4(albedo.rgb * vFade.x, albedo.a);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, saturate(vLightLevel.x));
    return output;
}

float4 Albedo(PSIn input)
{
    return txDiffuse.Sample(samAnisotropic, input.uv);
}

// A building part under change dissolves as the work progresses: the old
// part away (side 1), the new one in (side -1).
void Dissolve(PSIn input, float side)
{
    clip((txDissolve.Sample(samLinear, input.uv).r - fWorkProgress) * side);
}

// --- vertex shaders ---
PSIn VS(VSIn input)
{
    return Transform(input.pos, input.normal, input.uv, mWorld);
}

PSIn VSPod(VSIn input)
{
    return Transform(input.pos, input.normal, input.uv, mWorld);
}

PSIn VSNad(VSIn input)
{
    return Transform(input.pos, input.normal, input.uv, mWorld);
}

PSIn VSKolor(VSIn input)
{
    PSIn output = Transform(input.pos, input.normal, input.uv, mWorld);
    output.color = vTemp;
    return output;
}

PSIn VSScaffold(VSIn input)
{
    PSIn output = Transform(input.pos, input.normal, input.uv * 4.0f, mWorld);
    output.color = float4(0.8f, 0.7f, 0.5f, 1.0f);
    return output;
}

// Front-facing billboards: the quad turns to the camera about its centre.
PSIn VSFBIAM(VSIn input)
{
    float3 centre = mWorld[3].xyz;
    float3 right = normalize(cross(vCameraUp, input.normal));
    float3 world = centre + right * input.pos.x + vCameraUp * input.pos.y;
    PSIn output = Transform(world, input.normal, input.uv, float4x4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    return output;
}

PSIn VSCube(VSIn input)
{
    PSIn output = Transform(input.pos, input.normal, input.uv, mWorld);
    output.pos = float4(output.world, 1.0f);
    return output;
}

PSIn VSSimplest(VSIn input)
{
    PSIn output;
    output.pos = mul(mul(float4(input.pos, 1.0f), mWorld), mViewProjection);
    output.normal = float3(0.0f, 1.0f, 0.0f);
    output.uv = input.uv;
    output.world = input.pos;
    output.color = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return output;
}

// Coverage stamps into the terrain's deformation target: the stamp's value
// comes in the normal, the matrices map the target's texels.
PSIn VSSimplestDepth(VSIn input)
{
    PSIn output = VSSimplest(input);
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = float4(input.normal, 1.0f);
    return output;
}

// The map screen's icons and picture: quads already in place, their tint
// in the tangent and their alpha in the binormal's x.
PSIn VSPAutoMap(VSIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.normal = input.normal;
    output.uv = input.uv;
    output.world = input.pos;
    output.color = float4(input.tangent, input.binormal.x);
    return output;
}

PSIn VS_I(VSInInstanced input)
{
    return Transform(input.pos, input.normal, input.uv,
                     InstanceMatrix(input.column0, input.column1, input.column2, input.column3));
}

PSIn TreeVS(VSIn input)
{
    return Transform(Sway(input.pos, 0.02f), input.normal, input.uv, mWorld);
}

PSIn TreeVS_I(VSInInstanced input)
{
    return Transform(Sway(input.pos, 0.02f), input.normal, input.uv,
                     InstanceMatrix(input.column0, input.column1, input.column2, input.column3));
}

PSIn PGrassVS(VSInPlant input)
{
    PSIn output = Transform(Sway(input.pos, 0.1f), input.normal, input.uv,
                            InstanceMatrix(input.column0, input.column1, input.column2, input.column3));
    output.color = input.color;
    return output;
}

// Rotated-to-camera crowns: the geometry shader builds the quads.
PSIn VS_RTC(VSIn input)
{
    PSIn output = Transform(input.pos, input.normal, input.uv, mWorld);
    output.pos = float4(output.world, 1.0f);
    return output;
}

PSIn VS_I_RTC(VSInInstanced input)
{
    PSIn output = Transform(input.pos, input.normal, input.uv,
                            InstanceMatrix(input.column0, input.column1, input.column2, input.column3));
    output.pos = float4(output.world, 1.0f);
    return output;
}

// Bale wrap is pushed out along the normal by the wrapping amount.
PSIn VSBaleWrap(VSIn input)
{
    return Transform(input.pos + input.normal * vTemp.x * 0.02f, input.normal, input.uv, mWorld);
}

PSIn RashVS(VSIn input)
{
    return Transform(input.pos + input.normal * 0.01f, input.normal, input.uv, mWorld);
}

PSIn OMMeshVS(VSIn input)
{
    return Transform(Sway(input.pos, 0.01f), input.normal, input.uv, mWorld);
}

// --- pixel shaders ---
PSOut PS(PSIn input)
{
    float4 albedo = Albedo(input);
    return Deferred(input, albedo);
}

PSOut PSPod(PSIn input)
{
    Dissolve(input, 1.0f);
    return PS(input);
}

PSOut PSNad(PSIn input)
{
    Dissolve(input, -1.0f);
    return PS(input);
}

PSOut PSPodTransparent(PSIn input)
{
    clip(Albedo(input).a - 0.5f);
    return PSPod(input);
}

PSOut PSNadTransparent(PSIn input)
{
    clip(Albedo(input).a - 0.5f);
    return PSNad(input);
}

float4 PSPodTranslucent(PSIn input) : SV_Target
{
    Dissolve(input, 1.0f);
    return Albedo(input) * vFade.x;
}

float4 PSNadTranslucent(PSIn input) : SV_Target
{
    Dissolve(input, -1.0f);
    return Albedo(input) * vFade.x;
}

PSOut PSKolor(PSIn input)
{
    return Deferred(input, float4(input.color.rgb, 1.0f));
}

PSOut PSScaffold(PSIn input)
{
    float4 albedo = Albedo(input) * input.color;
    clip(albedo.a - 0.3f);
    return Deferred(input, albedo);
}

PSOut PSFBIAM(PSIn input)
{
    float4 albedo = Albedo(input);
    clip(albedo.a - 0.5f);
    return Deferred(input, albedo);
}

// Machines: the paint colour through the colour mask, the dirt map by the
// dirt amount, and bare metal where the paint is worn.
PSOut PSMachine(PSIn input)
{
    float4 albedo = Albedo(input);
    float3 color = albedo.rgb;
    if (iHasColor != 0)
        color = lerp(color, color * vColor, txColorMask.Sample(samLinear, input.uv).r);
    if (iHasDirt != 0)
    {
        float4 dirt = txDirt.Sample(samLinear, input.uv);
        color = lerp(color, dirt.rgb, saturate(dirt.a * fDirt));
    }
    float worn = saturate(fWear * txMetal.Sample(samLinear, input.uv).r);
    color = lerp(color, float3(0.55f, 0.55f, 0.57f), worn);
    return Deferred(input, float4(color, albedo.a));
}

float4 PSSimple(PSIn input) : SV_Target
{
    float4 albedo = Albedo(input);
    return float4(albedo.rgb * Light(input.normal), albedo.a);
}

float4 PSEnvProbe(PSIn input) : SV_Target
{
    return float4(Albedo(input).rgb * Light(input.normal), 1.0f);
}

float4 PSSimplest(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samPoint, input.uv);
}

// The value where the stamp texture is opaque; alpha blending lays it on.
float4 PSSimplestDepth(PSIn input) : SV_Target
{
    return float4(input.color.rgb, txDiffuse.Sample(samLinear, input.uv).a);
}

float4 PSPAutoMap(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samLinear, input.uv) * input.color;
}

float4 PSMenu1(PSIn input) : SV_Target
{
    float3 normal = normalize(input.normal);
    float rim = pow(1.0f - saturate(normal.z), 2.0f);
    return float4(Albedo(input).rgb * (0.6f + 0.4f * normal.y) + rim * 0.2f, 1.0f);
}

PSOut TreePS(PSIn input)
{
    float4 albedo = Albedo(input);
    clip(albedo.a - 0.4f);
    return Deferred(input, float4(albedo.rgb, 1.0f));
}

PSOut PGrassPS(PSIn input)
{
    float4 albedo = Albedo(input) * input.color;
    clip(albedo.a - 0.4f);
    return Deferred(input, float4(albedo.rgb, 1.0f));
}

float4 PGrassSimplePS(PSIn input) : SV_Target
{
    float4 albedo = Albedo(input) * input.color;
    clip(albedo.a - 0.4f);
    return albedo;
}

PSOut TransparentPS(PSIn input)
{
    float4 albedo = Albedo(input);
    clip(albedo.a - 0.5f);
    return Deferred(input, float4(albedo.rgb, 1.0f));
}

float4 TranslucentPS(PSIn input) : SV_Target
{
    float4 albedo = Albedo(input);
    return float4(albedo.rgb * Light(input.normal), albedo.a * vFade.x);
}

float4 RashPS(PSIn input) : SV_Target
{
    float4 albedo = Albedo(input);
    return float4(albedo.rgb, albedo.a * vTemp.x);
}

PSOut OMMeshPS(PSIn input)
{
    float4 albedo = Albedo(input);
    clip(albedo.a * vFade.x - 0.5f);
    return Deferred(input, float4(albedo.rgb, 1.0f));
}

// --- geometry shaders ---
// Both geometry shaders of this file write the same vertex (the compiler
// checks every stream append of a file against the entry's output).
struct GSOut
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    float4 color : COLOR;
    uint face : SV_RenderTargetArrayIndex;
};

[maxvertexcount(18)]
// The environment probe: each triangle to the six cube faces.
void GSCube(triangle PSIn input[3], inout TriangleStream<GSOut> stream)
{
    for (uint face = 0; face < 6; ++face)
    {
        for (uint corner = 0; corner < 3; ++corner)
        {
            GSOut output;
            output.pos = mul(mul(input[corner].pos, mCubeView[face]), mCubeProjection);
            output.normal = input[corner].normal;
            output.uv = input[corner].uv;
            output.world = input[corner].world;
            output.color = input[corner].color;
            output.face = face;
            stream.Append(output);
        }
        stream.RestartStrip();
    }
}

// Crowns turned to the camera: each triangle's centre becomes a quad.
[maxvertexcount(4)]
void GS_RTC(triangle PSIn input[3], inout TriangleStream<GSOut> stream)
{
    float3 centre = (input[0].pos.xyz + input[1].pos.xyz + input[2].pos.xyz) / 3.0f;
    float size = length(input[0].pos.xyz - centre);
    float3 right = normalize(cross(vCameraUp, float3(0.0f, 0.0f, 1.0f))) * size;
    float3 up = vCameraUp * size;
    float2 corners[4] = {float2(-1, -1), float2(-1, 1), float2(1, -1), float2(1, 1)};
    for (uint i = 0; i < 4; ++i)
    {
        GSOut output;
        output.world = centre + right * corners[i].x + up * corners[i].y;
        output.pos = mul(float4(output.world, 1.0f), mViewProjection);
        output.normal = input[0].normal;
        output.uv = corners[i] * 0.5f + 0.5f;
        output.color = input[0].color;
        output.face = 0;
        stream.Append(output);
    }
}

// --- tessellation ---
struct ControlPoint
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

ControlPoint VST(VSIn input)
{
    ControlPoint output;
    output.pos = mul(float4(input.pos, 1.0f), mWorld).xyz;
    output.normal = normalize(mul(input.normal, (float3x3)mWorld));
    output.uv = input.uv;
    return output;
}

ControlPoint VSTRash(VSIn input)
{
    ControlPoint output = VST(input);
    output.pos += output.normal * 0.01f;
    return output;
}

// Finest at the camera, down to 1 at the texture's tessellation distance.
PatchConstants MeshPatchFactors(InputPatch<ControlPoint, 3> patch)
{
    float3 centre = (patch[0].pos + patch[1].pos + patch[2].pos) / 3.0f;
    float nearness = saturate(1.0f - distance(centre, vCameraPosition) / max(vTessellation.y, 1.0f));
    float factor = clamp(vTessellation.x * nearness, 1.0f, 64.0f);
    PatchConstants output;
    output.edges[0] = factor;
    output.edges[1] = factor;
    output.edges[2] = factor;
    output.inside = factor;
    return output;
}

[domain("tri")]
[partitioning("fractional_odd")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("MeshPatchFactors")]
ControlPoint HST(InputPatch<ControlPoint, 3> patch, uint id : SV_OutputControlPointID)
{
    return patch[id];
}

// The surface lifted along its normal by the normal map's height (alpha)
// times the texture's tessellation height and the pass's share of it.
PSIn Interpolate(float3 barycentric, const OutputPatch<ControlPoint, 3> patch, float lift)
{
    float3 pos = patch[0].pos * barycentric.x + patch[1].pos * barycentric.y + patch[2].pos * barycentric.z;
    float3 normal = normalize(patch[0].normal * barycentric.x + patch[1].normal * barycentric.y +
                              patch[2].normal * barycentric.z);
    float2 uv = patch[0].uv * barycentric.x + patch[1].uv * barycentric.y + patch[2].uv * barycentric.z;
    float height = txNormal.SampleLevel(samLinear, uv, 0).a;
    pos += normal * height * vTessellation.z * lift;
    PSIn output;
    output.pos = mul(float4(pos, 1.0f), mViewProjection);
    output.normal = normal;
    output.uv = uv;
    output.world = pos;
    output.color = float4(1.0f, 1.0f, 1.0f, 1.0f);
    return output;
}

[domain("tri")]
PSIn DST(PatchConstants constants, float3 barycentric : SV_DomainLocation,
         const OutputPatch<ControlPoint, 3> patch)
{
    return Interpolate(barycentric, patch, 1.0f);
}

[domain("tri")]
PSIn DSTRash(PatchConstants constants, float3 barycentric : SV_DomainLocation,
             const OutputPatch<ControlPoint, 3> patch)
{
    return Interpolate(barycentric, patch, 0.4f);
}
